#!/usr/bin/env python3
"""Inputs of scripts/bench-archive, always the same bytes for the same seed.

  bench_trees.py tree HOME SHAPE SEED        a home directory with HOME/profile
  bench_trees.py manifest HOME COPY FILE     each file's size in HOME, its path in COPY
  bench_trees.py restore FILE                sizes back to the manifest's
  bench_trees.py crafted-records ARCHIVE N   N tiny records of one file
  bench_trees.py crafted-name ARCHIVE BYTES  one record with a BYTES-long name
  bench_trees.py tar-excludes HEADER         the exclusion list in HEADER as tar options

Shapes: a (5,000 files, 200 MB, nested, profile-shaped), b (50,000 small files,
100 MB, nested to depth 5), c (100,000 small files, 100 MB, in one directory).
Their data repeat one random 1 MiB block; they stay as they are, byte for
byte, so that runs of different versions compare.
Shapes whose data behave like a real profile's:
  p (about 8,000 files, 200 MB): SQLite-like page files, JSON, small text,
    already-compressed images and cache entries, a few large files
  l (4 files of 500 MB): two database-like page files, a compressed video
    cache entry, a mailbox of text
Every shape also holds the settings file and the caches and backups that the
pack leaves out.
"""
import os
import random
import re
import struct
import sys

SHAPES = {
    # files, megabytes
    "a": (5000, 200),
    "b": (50000, 100),
    "c": (100000, 100),
}
PROFILE_DIRS = ["", "mail", "mail/Inbox", "mail/Local Folders/Sent", "storage/default/a",
                "storage/default/b/idb", "extensions", "sessionstore-backups", "chrome"]


def weights_for(shape, count, rng):
    weights = []
    for _ in range(count):
        if shape != "a":
            weights.append(rng.uniform(0.1, 4))
            continue
        r = rng.random()
        if r < 0.80:
            weights.append(rng.uniform(0.2, 16))        # prefs, mail
        elif r < 0.98:
            weights.append(rng.uniform(16, 800))        # databases
        else:
            weights.append(rng.uniform(5000, 40000))    # mailboxes
    return weights


def directory_for(shape, rng):
    if shape == "a":
        return rng.choice(PROFILE_DIRS)
    if shape == "c":
        return "storage/entries"
    # b: one to five levels, four names a level
    depth = rng.randint(1, 5)
    return "/".join("d%d" % rng.randrange(4) for _ in range(depth))


def tree(home, shape, seed):
    count, megabytes = SHAPES[shape]
    rng = random.Random(seed)
    weights = weights_for(shape, count, rng)
    scale = megabytes * 1024 * 1024 / sum(weights)
    block = random.Random(seed + 1).randbytes(1 << 20)
    profile = os.path.join(home, "profile")
    made = set()
    for i, w in enumerate(weights):
        d = os.path.join(profile, directory_for(shape, rng))
        if d not in made:
            os.makedirs(d, exist_ok=True)
            made.add(d)
        name = os.path.join(d, "file%06d%s" % (i, rng.choice([".dat", ".sqlite", ".json", ""])))
        size = int(w * scale)
        with open(name, "wb") as f:
            offset = rng.randrange(1 << 19)
            while size > 0:
                n = min(size, len(block) - offset)
                f.write(block[offset:offset + n])
                size -= n
                offset = 0
    settings_and_left_out(home, block[:4096])


def settings_and_left_out(home, filler):
    """The settings file, and the caches and backups the pack leaves out."""
    profile = os.path.join(home, "profile")
    with open(os.path.join(profile, "ilvar6.ini"), "w") as f:
        f.write(("path=%s/profile\n" % home) * 50)
    for excluded in ["cache4", "Images", "Uninst"]:
        os.makedirs(os.path.join(profile, excluded), exist_ok=True)
        for i in range(20):
            with open(os.path.join(profile, excluded, "x%d" % i), "wb") as f:
                f.write(filler)
    with open(os.path.join(profile, "prefs.bak"), "wb") as f:
        f.write(filler)


WORDS = ("the of and to in is was for on that with as by at from mail inbox subject "
         "re fwd message user pref browser session window tab history cookie site "
         "http https www com org net example login form value true false null").split()


def text_bytes(rng, size):
    """Words, numbers and punctuation: compresses as a mailbox or a log does."""
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 14)))
        line += " %d\n" % rng.randrange(1 << 20)
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def json_bytes(rng, size):
    """A session store or an extension's settings: keys repeated, values varied."""
    items = []
    length = 2
    while length < size:
        item = '{"url":"https://%s.example/%s?id=%d","title":"%s","lastAccessed":%d,"pinned":%s}' % (
            rng.choice(WORDS), rng.choice(WORDS), rng.randrange(1 << 30),
            " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6))),
            1700000000000 + rng.randrange(1 << 32), rng.choice(["true", "false"]))
        items.append(item)
        length += len(item) + 1
    return ("[" + ",".join(items) + "]").encode()[:size]


def page_file_bytes(rng, size, page=4096):
    """A database of fixed pages: a header, pages of records (integers and
    short text), pages of free space left zero."""
    pages = max(1, size // page)
    out = bytearray(b"SQLite format 3\0" + struct.pack(">HBB", page, 1, 1) + bytes(page - 20))
    for _ in range(1, pages):
        kind = rng.random()
        if kind < 0.15:
            out += bytes(page)
            continue
        body = bytearray(struct.pack(">BHHHB", 0x0D, 0, rng.randrange(60), 8, 0))
        while len(body) < page - 48:
            body += struct.pack(">QI", rng.randrange(1 << 40), rng.randrange(1 << 16))
            body += rng.choice(WORDS).encode() + b"\x00" + (b"https://%s/" % rng.choice(WORDS).encode())
        out += bytes(body[:page])
    return bytes(out[:size]) + bytes(max(0, size - len(out)))


def compressed_bytes(rng, size, magic):
    """Already compressed (an image, a cache entry): no redundancy left."""
    return magic + rng.randbytes(max(0, size - len(magic)))


def write_chunked(path, rng, size, make, chunk=1 << 22):
    with open(path, "wb") as f:
        while size > 0:
            n = min(size, chunk)
            f.write(make(rng, n))
            size -= n


def profile_like(home, shape, seed):
    """The shapes whose data behave like a real profile's (see above)."""
    rng = random.Random(seed * 1000 + ord(shape))
    profile = os.path.join(home, "profile")
    files = []  # (relative path, size, maker)
    if shape == "p":
        for i in range(3000):
            files.append(("extensions/ext%02d/locale/m%04d.properties" % (i % 40, i),
                          rng.randint(100, 4000), text_bytes))
        for i in range(2000):
            files.append(("storage/default/site%03d/ls/data%d.json" % (i % 300, i),
                          rng.randint(200, 30000), json_bytes))
        for i in range(1500):
            files.append(("storage/default/site%03d/idb/%d.sqlite" % (i % 300, i),
                          4096 * rng.randint(1, 8), page_file_bytes))
        for i in range(1200):
            files.append(("thumbnails/t%05d.png" % i, rng.randint(5000, 60000),
                          lambda r, n: compressed_bytes(r, n, b"\x89PNG\r\n\x1a\n")))
        for i in range(300):
            files.append(("storage/default/site%03d/cache/morgue/%d.final" % (i, i),
                          rng.randint(20000, 200000), lambda r, n: compressed_bytes(r, n, b"")))
        files.append(("places.sqlite", 30 << 20, page_file_bytes))
        files.append(("favicons.sqlite", 12 << 20, page_file_bytes))
        files.append(("mail/Inbox", 25 << 20, text_bytes))
        files.append(("sessionstore.jsonlz4", 3 << 20, lambda r, n: compressed_bytes(r, n, b"mozLz40\0")))
        files.append(("prefs.js", 20000, text_bytes))
    elif shape == "l":
        big = 500 << 20
        files.append(("places.sqlite", big, page_file_bytes))
        files.append(("storage/default/site/idb/blobs.sqlite", big, page_file_bytes))
        files.append(("storage/default/site/cache/video.final", big,
                      lambda r, n: compressed_bytes(r, n, b"")))
        files.append(("mail/Archives", big, text_bytes))
    else:
        sys.exit("unknown shape " + shape)
    for relative, size, make in files:
        path = os.path.join(profile, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_chunked(path, rng, size, make)
    settings_and_left_out(home, rng.randbytes(4096))


def manifest(source, copy, out):
    """Sizes of the files of source, named by their paths in copy."""
    source = os.path.abspath(source)
    copy = os.path.abspath(copy)
    with open(out, "w") as f:
        for top, _dirs, files in os.walk(source):
            for name in files:
                path = os.path.join(top, name)
                target = os.path.join(copy, os.path.relpath(path, source))
                f.write("%d %s\n" % (os.lstat(path).st_size, target))


def restore(listing):
    with open(listing) as f:
        for line in f:
            size, path = line.rstrip("\n").split(" ", 1)
            os.truncate(path, int(size))


def record(name, data):
    return (b"file" + struct.pack("<I", len(name)) + name + struct.pack("<I", len(data)) +
            struct.pack("<I", 0) + b"asli" + data)


def crafted(archive, records):
    with open(archive, "wb") as f:
        f.write(b"IL10")
        for r in records:
            f.write(r)
        f.write(b"abis")


def exclusion_patterns(header):
    """The string literals of kExclusionPatterns' initialiser in the header."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"kExclusionPatterns\s*=\s*\{(.*?)\};", text, re.S)
    if not found:
        sys.exit("no kExclusionPatterns in " + header)
    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', found.group(1))
    if not literals:
        sys.exit("kExclusionPatterns in %s holds no pattern" % header)
    return [re.sub(r"\\(.)", r"\1", s) for s in literals]


def tar_excludes(header):
    """Tar options leaving out what the pack leaves out: each pattern is
    matched against the whole path below the profile directory, in any
    letter case, and its "*" runs across directories, as tar's exclusions
    do by default."""
    options = ["--anchored", "--ignore-case"]
    for pattern in exclusion_patterns(header):
        # tar reads "[" as a character class; the pack takes it as itself.
        pattern = pattern.replace("[", "[[]").replace("\\", "/")
        options.append("--exclude=./" + pattern)
    return " ".join(options)


def main():
    what = sys.argv[1]
    if what == "tree":
        if sys.argv[3] in SHAPES:
            tree(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        else:
            profile_like(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif what == "manifest":
        manifest(sys.argv[2], sys.argv[3], sys.argv[4])
    elif what == "restore":
        restore(sys.argv[2])
    elif what == "crafted-records":
        # The same empty file again and again: only the per-record work
        # counts. (Data would make ext4 flush the file at every close after
        # its truncation, and time the disk instead.)
        one = record(b"d/x", b"")
        crafted(sys.argv[2], (one for _ in range(int(sys.argv[3]))))
    elif what == "crafted-name":
        length = int(sys.argv[3])
        name = (b"a/" * (length // 2 + 1))[:length - 1] + b"b"
        crafted(sys.argv[2], [record(name, b"1")])
    elif what == "tar-excludes":
        print(tar_excludes(sys.argv[2]))
    else:
        sys.exit("unknown action " + what)


if __name__ == "__main__":
    main()
