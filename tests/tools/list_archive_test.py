#!/usr/bin/env python3
"""list_archive --check and --extract on whole, damaged and foreign files:
the exit code, what it says, and the files --extract gives back. The
archives are built from the format's fields by the tests' own builder, not
by the program's writer.

Usage: list_archive_test.py LIST_ARCHIVE"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from ilhome_test import archive, read_tree, record  # noqa: E402

TOOL = sys.argv[1]

A = record("a.txt", b"first file")
B = record("sub/b.txt", b"second file")
C = record("c.bin", b"third file, the last")
WHOLE = archive(A, B, C)
# Where C's data begin: the archive less the trailer, less C's data.
C_DATA = len(WHOLE) - len(b"abis") - len(b"third file, the last")

# what, the archive's bytes (None: no such file), exit code, words said,
# the files --extract sets up (None: not tried).
CASES = [
    ("a whole archive", WHOLE, 0, ["3 files whole", "every record is whole"],
     {"a.txt": b"first file", "sub/b.txt": b"second file", "c.bin": b"third file, the last"}),
    ("a checksum that does not match", archive(A, record("sub/b.txt", b"second file", 1), C), 1,
     ["damaged: sub/b.txt", "3 files whole, 1 of them damaged"],
     {"a.txt": b"first file", "sub/b.txt": b"second file", "c.bin": b"third file, the last"}),
    ("cut inside the last record's data", WHOLE[:C_DATA + 5], 1,
     ["cut short: c.bin", "2 files whole"],
     {"a.txt": b"first file", "sub/b.txt": b"second file", "c.bin": b"third"}),
    ("cut inside the last record's name", WHOLE[:len(b"IL10") + len(A) + len(B) + 10], 1,
     ["the archive ends there", "after sub/b.txt", "2 files whole"],
     {"a.txt": b"first file", "sub/b.txt": b"second file"}),
    ("bytes out of place between two records", archive(A, b"\x00\x01\x02" + B, C), 1,
     ["a file was found again further on", "3 files whole"],
     {"a.txt": b"first file", "sub/b.txt": b"second file", "c.bin": b"third file, the last"}),
    ("no trailer", WHOLE[:-4], 1, ["the archive ends there", "3 files whole"], None),
    ("not an archive", b"PK\x03\x04 not ours", 3, ["is not a profile archive"], None),
    ("shorter than the magic", b"IL", 3, ["is not a profile archive"], None),
    ("no such file", None, 3, ["cannot open"], None),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for what, data, code, said, extracted in CASES:
            path = os.path.join(work, "case.ilhome")
            if os.path.exists(path):
                os.remove(path)
            if data is not None:
                with open(path, "wb") as f:
                    f.write(data)
            runs = [("--check", [TOOL, "--check", path], None)]
            if extracted is not None:
                out = os.path.join(work, "out " + what)
                runs.append(("--extract", [TOOL, "--extract", path, out], out))
            for how, args, out in runs:
                p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                text = p.stdout.decode("utf-8", "replace")
                problems = []
                if p.returncode != code:
                    problems.append("exit %d, wanted %d" % (p.returncode, code))
                problems += ["does not say %r" % words for words in said if words not in text]
                if out is not None and read_tree(out) != extracted:
                    problems.append("set up %r" % sorted(read_tree(out).items()))
                if problems:
                    failed += 1
                    print("FAIL %s %s: %s\n%s" % (how, what, "; ".join(problems), text))
                else:
                    print("ok   %s %s" % (how, what))
    usage = subprocess.run([TOOL, "--check"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if usage.returncode != 2:
        failed += 1
        print("FAIL a wrong call: exit %d, wanted 2" % usage.returncode)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
