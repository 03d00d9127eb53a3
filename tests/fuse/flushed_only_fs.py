#!/usr/bin/env python3
"""A file system that keeps only what was flushed, for the power-cut test.

  flushed_only_fs.py MOUNTPOINT DISK

Everything lives in memory. What a disk would hold after a power cut is
tracked as a disk with a write-back cache would keep it: a file's bytes only
as they were at its last fsync, a directory's names only as they were at its
last fsync of the directory (a file fsynced but never named in a flushed
directory is lost). syncfs flushes nothing, as on a pass-through or
encrypting FUSE file system. On unmount ("the power goes off") the disk's
view is written below DISK as plain files and directories.
"""
import errno
import os
import stat
import sys
import time

try:
    import fusepy as fuse  # the Debian package's name for it
except ImportError:
    import fuse


class Node:
    def __init__(self, mode):
        self.mode = mode
        now = time.time()
        self.times = (now, now)
        self.links = 1


class File(Node):
    def __init__(self, mode):
        super().__init__(stat.S_IFREG | mode)
        self.data = bytearray()
        self.flushed = b""


class Dir(Node):
    def __init__(self, mode):
        super().__init__(stat.S_IFDIR | mode)
        self.entries = {}
        self.flushed = {}


class Link(Node):
    def __init__(self, target):
        super().__init__(stat.S_IFLNK | 0o777)
        self.target = target


class FlushedOnly(fuse.Operations):
    def __init__(self, disk):
        self.disk = disk
        self.root = Dir(0o755)
        self.handles = {}
        self.next_handle = 1

    # -- names

    def lookup(self, path):
        node = self.root
        for part in [p for p in path.split("/") if p]:
            if not isinstance(node, Dir) or part not in node.entries:
                raise fuse.FuseOSError(errno.ENOENT)
            node = node.entries[part]
        return node

    def parent(self, path):
        head, name = os.path.split(path.rstrip("/"))
        directory = self.lookup(head or "/")
        if not isinstance(directory, Dir):
            raise fuse.FuseOSError(errno.ENOTDIR)
        return directory, name

    def node_of(self, path, fh):
        return self.handles[fh] if fh in self.handles else self.lookup(path)

    def handle(self, node):
        fh = self.next_handle
        self.next_handle += 1
        self.handles[fh] = node
        return fh

    # -- attributes

    def getattr(self, path, fh=None):
        node = self.node_of(path, fh)
        size = len(node.data) if isinstance(node, File) else (
            len(node.target) if isinstance(node, Link) else 4096)
        return {"st_mode": node.mode, "st_nlink": node.links, "st_size": size,
                "st_uid": os.getuid(), "st_gid": os.getgid(),
                "st_atime": node.times[0], "st_mtime": node.times[1], "st_ctime": node.times[1]}

    def chmod(self, path, mode):
        node = self.lookup(path)
        node.mode = stat.S_IFMT(node.mode) | (mode & 0o7777)

    def chown(self, path, uid, gid):
        pass

    def utimens(self, path, times=None):
        self.lookup(path).times = times or (time.time(), time.time())

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1 << 20, "f_bfree": 1 << 19,
                "f_bavail": 1 << 19, "f_files": 1 << 20, "f_ffree": 1 << 19, "f_namemax": 255}

    # -- directories

    def mkdir(self, path, mode):
        directory, name = self.parent(path)
        if name in directory.entries:
            raise fuse.FuseOSError(errno.EEXIST)
        directory.entries[name] = Dir(mode & 0o7777)

    def rmdir(self, path):
        directory, name = self.parent(path)
        node = directory.entries.get(name)
        if not isinstance(node, Dir):
            raise fuse.FuseOSError(errno.ENOTDIR if node else errno.ENOENT)
        if node.entries:
            raise fuse.FuseOSError(errno.ENOTEMPTY)
        del directory.entries[name]

    def readdir(self, path, fh):
        node = self.lookup(path)
        return [".", ".."] + list(node.entries)

    def opendir(self, path):
        if not isinstance(self.lookup(path), Dir):
            raise fuse.FuseOSError(errno.ENOTDIR)
        return 0

    def fsyncdir(self, path, datasync, fh):
        node = self.lookup(path)
        node.flushed = dict(node.entries)

    # -- files

    def create(self, path, mode, fi=None):
        directory, name = self.parent(path)
        node = directory.entries.get(name)
        if node is None:
            node = File(mode & 0o7777)
            directory.entries[name] = node
        return self.handle(node)

    def open(self, path, flags):
        node = self.lookup(path)
        if flags & os.O_TRUNC and isinstance(node, File):
            node.data = bytearray()
        return self.handle(node)

    def read(self, path, size, offset, fh):
        return bytes(self.node_of(path, fh).data[offset:offset + size])

    def write(self, path, data, offset, fh):
        node = self.node_of(path, fh)
        if len(node.data) < offset:
            node.data.extend(b"\0" * (offset - len(node.data)))
        node.data[offset:offset + len(data)] = data
        return len(data)

    def truncate(self, path, length, fh=None):
        node = self.node_of(path, fh)
        del node.data[length:]
        node.data.extend(b"\0" * (length - len(node.data)))

    def fsync(self, path, datasync, fh):
        node = self.node_of(path, fh)
        if isinstance(node, File):
            node.flushed = bytes(node.data)

    def flush(self, path, fh):
        pass

    def release(self, path, fh):
        self.handles.pop(fh, None)

    def unlink(self, path):
        directory, name = self.parent(path)
        node = directory.entries.pop(name, None)
        if node is None:
            raise fuse.FuseOSError(errno.ENOENT)
        node.links -= 1

    def link(self, target, source):
        node = self.lookup(source)
        directory, name = self.parent(target)
        if name in directory.entries:
            raise fuse.FuseOSError(errno.EEXIST)
        directory.entries[name] = node
        node.links += 1

    def symlink(self, target, source):
        directory, name = self.parent(target)
        if name in directory.entries:
            raise fuse.FuseOSError(errno.EEXIST)
        directory.entries[name] = Link(source)

    def readlink(self, path):
        node = self.lookup(path)
        if not isinstance(node, Link):
            raise fuse.FuseOSError(errno.EINVAL)
        return node.target

    def rename(self, old, new):
        from_dir, from_name = self.parent(old)
        to_dir, to_name = self.parent(new)
        node = from_dir.entries.get(from_name)
        if node is None:
            raise fuse.FuseOSError(errno.ENOENT)
        there = to_dir.entries.get(to_name)
        if isinstance(there, Dir) and there.entries:
            raise fuse.FuseOSError(errno.ENOTEMPTY)
        del from_dir.entries[from_name]
        to_dir.entries[to_name] = node

    # -- the power cut

    def destroy(self, path):
        self.write_disk(self.root, self.disk)

    def write_disk(self, directory, where):
        os.makedirs(where, exist_ok=True)
        for name, node in directory.flushed.items():
            target = os.path.join(where, name)
            if isinstance(node, Dir):
                self.write_disk(node, target)
            elif isinstance(node, File):
                with open(target, "wb") as f:
                    f.write(node.flushed)


def main():
    mountpoint, disk = sys.argv[1], sys.argv[2]
    fuse.FUSE(FlushedOnly(disk), mountpoint, foreground=True, nothreads=True)


if __name__ == "__main__":
    main()
