#!/usr/bin/env python3
"""After `ekstrak` exits 0 with the home on a FUSE file system, the power goes
off: every file of the profile must be whole on the disk.

  power_cut_test.py ILHOME

The home lies on flushed_only_fs.py, which keeps only what was flushed file
by file and directory by directory and answers syncfs without flushing
anything, as a pass-through or encrypting FUSE file system does. The archive
directory lies on the local disk. Exits 77 (skipped) where no FUSE file
system can be mounted here.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from ilhome_test import read_tree  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77

# The profile: nested directories, an empty file, a file larger than one
# write of the unpack, names a directory holds many of.
PROFILE = {
    "prefs.js": b'user_pref("a", 1);\n' * 40,
    "places.sqlite": bytes(range(256)) * 4096,
    "empty.txt": b"",
    "storage/default/site/idb/1.sqlite": b"SQLite format 3\0" + b"\1" * 9000,
    "storage/default/site/ls/data.sqlite": b"\2" * 100,
    "extensions/x/manifest.json": b'{"name": "x"}',
}
for i in range(40):
    PROFILE["sessionstore-backups/s%02d.json" % i] = b'{"n": %d}' % i


def fuse_python():
    """An interpreter that has the FUSE bindings, or None."""
    for python in [sys.executable, "/usr/bin/python3"]:
        probe = subprocess.run([python, "-c", "import fusepy"], capture_output=True)
        if probe.returncode != 0:
            probe = subprocess.run([python, "-c", "import fuse; fuse.FUSE"], capture_output=True)
        if probe.returncode == 0:
            return python
    return None


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


class Mounted:
    """The file system at `mountpoint`, its disk's view written to `disk`
    when it is unmounted."""

    def __init__(self, python, mountpoint, disk):
        self.mountpoint = mountpoint
        self.process = subprocess.Popen(
            [python, os.path.join(HERE, "flushed_only_fs.py"), mountpoint, disk])
        deadline = time.time() + 20
        while not os.path.ismount(mountpoint):
            if self.process.poll() is not None or time.time() > deadline:
                self.process.kill()
                raise OSError("the test file system did not mount")
            time.sleep(0.05)

    def power_off(self):
        subprocess.run(["fusermount", "-u", self.mountpoint], check=True)
        self.process.wait(timeout=30)


def durable_dir(path):
    """Makes the directory and its name durable, as an installer would."""
    os.mkdir(path)
    for d in [path, os.path.dirname(path)]:
        fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(fd)
        os.close(fd)


def main():
    ilhome = os.path.abspath(sys.argv[1])
    python = fuse_python()
    if python is None or not os.path.exists("/dev/fuse") or shutil.which("fusermount") is None:
        print("skipped: no FUSE here (fusepy, /dev/fuse, fusermount)")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "source")
        archives = os.path.join(work, "archives")
        mountpoint = os.path.join(work, "mnt")
        disk = os.path.join(work, "disk")
        os.makedirs(archives)
        os.makedirs(mountpoint)
        write_tree(os.path.join(source, "profile"), PROFILE)
        with open(os.path.join(archives, "ilhome.inuse"), "w") as f:
            f.write("p.ilhome")
        packed = subprocess.run([ilhome, "arsip", source, archives], capture_output=True)
        if packed.returncode != 0:
            print("arsip failed:", packed.stderr.decode(errors="replace"))
            return 1
        os.rename(os.path.join(archives, "p.ilhome"), os.path.join(archives, "default.ilhome"))
        try:
            fs = Mounted(python, mountpoint, disk)
        except OSError as e:
            print("skipped:", e)
            return SKIPPED
        try:
            home = os.path.join(mountpoint, "home")
            durable_dir(home)
            # The file system's own check: a file written and closed but
            # never flushed does not outlive the power cut.
            with open(os.path.join(home, "not flushed"), "wb") as f:
                f.write(b"lost")
            unpacked = subprocess.run([ilhome, "ekstrak", home, archives], capture_output=True)
        finally:
            fs.power_off()
        if unpacked.returncode != 0:
            failures.append("ekstrak exited %d: %s" % (
                unpacked.returncode, unpacked.stderr.decode(errors="replace")))
        kept = os.path.join(disk, "home", "not flushed")
        if os.path.exists(kept) and os.path.getsize(kept) > 0:
            failures.append("the test file system kept a file that was never flushed")
        found = read_tree(os.path.join(disk, "home", "profile"))
        for name, data in sorted(PROFILE.items()):
            if name not in found:
                failures.append("lost in the power cut: " + name)
            elif found[name] != data:
                failures.append("not whole after the power cut: %s (%d of %d bytes)" % (
                    name, len(found[name]), len(data)))
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("every file of the profile is whole after the power cut (%d files)" % len(PROFILE))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
