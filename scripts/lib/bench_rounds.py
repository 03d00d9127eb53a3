#!/usr/bin/env python3
"""Alternating rounds of hyperfine runs: on a machine shared with other work
one command measured after another meets different loads, so every round
runs each command once, in turn, and the medians over the rounds are kept.

  bench_rounds.py OUT.json ROUNDS [--warmup N] NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]
  bench_rounds.py OUT.json ROUNDS [--warmup N] --hf [--prepare PREPARE] -n NAME COMMAND ...
      measures (the second form takes hyperfine's own way of naming the
      commands); the first N rounds are not counted; OUT.json gets, per
      name, the median wall and CPU seconds
  bench_rounds.py report OUT.json LABEL PEER [NAME ...]
      prints each name's wall and CPU ratio to PEER's (below 1: ilhome is
      faster or cheaper); PEER "-" is the last command measured. Beside the
      ratio of the medians it prints the lowest and highest ratio of one
      round's runs: on a shared machine one round can differ from the next
      by a third, and a ratio near a goal says little without its spread.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile


def measure(out, rounds, warmup, triples):
    samples = {name: {"wall": [], "cpu": []} for name, _, _ in triples}
    with tempfile.TemporaryDirectory() as tmp:
        run_json = os.path.join(tmp, "run.json")
        for round_number in range(warmup + rounds):
            for name, prepare, command in triples:
                subprocess.run(["hyperfine", "-N", "--style", "none", "--runs", "1",
                                "--prepare", prepare, "--export-json", run_json, "-n", name,
                                command], check=True, stdout=subprocess.DEVNULL)
                r = json.load(open(run_json))["results"][0]
                if round_number < warmup:
                    continue
                samples[name]["wall"].append(r["mean"])
                samples[name]["cpu"].append(r["user"] + r["system"])
    result = {name: {"wall": statistics.median(s["wall"]), "cpu": statistics.median(s["cpu"]),
                     "rounds": len(s["wall"]), "round_wall": s["wall"], "round_cpu": s["cpu"]}
              for name, s in samples.items()}
    with open(out, "w") as f:
        json.dump(result, f)


def report(path, label, peer, names):
    result = json.load(open(path))
    if peer == "-":
        peer = list(result)[-1]
    p = result[peer]
    for name in names or [n for n in result if n != peer]:
        r = result[name]
        print("  %-14s %-26s wall %5.2f  CPU %5.2f   (medians of %d alternating rounds%s)" % (
            label, name + " / " + peer, r["wall"] / p["wall"],
            ratio(r["cpu"], p["cpu"]), r["rounds"], spread(r, p)))


def ratio(value, peer):
    return value / peer if peer > 0 else float("nan")


def spread(r, p):
    """The range of the per-round ratios, where both sides kept their rounds
    (results written before rounds were kept have none)."""
    rounds = len(r.get("round_wall", []))
    if rounds < 2 or rounds != len(p.get("round_wall", [])):
        return ""
    wall = [ratio(a, b) for a, b in zip(r["round_wall"], p["round_wall"])]
    cpu = [ratio(a, b) for a, b in zip(r["round_cpu"], p["round_cpu"])]
    return "; by round: wall %.2f-%.2f, CPU %.2f-%.2f" % (min(wall), max(wall), min(cpu), max(cpu))


def main():
    if sys.argv[1] == "report":
        report(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
        return
    args = sys.argv[3:]
    warmup = 0
    if args[:1] == ["--warmup"]:
        warmup = int(args[1])
        args = args[2:]
    if args[:1] == ["--hf"]:
        measure(sys.argv[1], int(sys.argv[2]), warmup, hyperfine_style(args[1:]))
        return
    if len(args) % 3 != 0:
        sys.exit("NAME PREPARE COMMAND come in threes")
    measure(sys.argv[1], int(sys.argv[2]), warmup,
            [tuple(args[i:i + 3]) for i in range(0, len(args), 3)])


def hyperfine_style(args):
    """[--prepare P] -n NAME COMMAND ..., as hyperfine takes them; a command
    without --prepare of its own runs "true" first."""
    triples = []
    prepare = "true"
    i = 0
    while i < len(args):
        if args[i] == "--prepare":
            prepare = args[i + 1]
            i += 2
        elif args[i] == "-n":
            triples.append((args[i + 1], prepare, args[i + 2]))
            prepare = "true"
            i += 3
        else:
            sys.exit("unexpected argument " + args[i])
    return triples


if __name__ == "__main__":
    main()
