// POSIX file seam: open/read/write/fsync/sync_file_range/close/rename on file descriptors, link
// inspection with lstat/readlink, and flock for the lock file.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "support/file_io.h"
#include "support/posix_path.h"
#include "support/text.h"

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The largest file fusefat writes: 2 GiB.
constexpr off_t kFuseFatLargestFile = off_t{1} << 31;

// Everything before the last slash, "." when there is none, "/" for a file in the root.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

File File::open(const std::string& path, OpenMode mode) {
  File file;
  file.path_ = path;
  if (file.fault_now(IoFault::kOpen)) return file;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kWrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
      break;
    case OpenMode::kReadWriteExisting:
      // This mode overwrites files in place; it must never write through a
      // symbolic link to whatever the link points at.
      flags |= O_RDWR | O_NOFOLLOW;
      break;
    case OpenMode::kReadFileNoFollow:
      flags |= O_RDONLY | O_NOFOLLOW;
      break;
    case OpenMode::kCreateNew:
      // O_EXCL also refuses a name that is a link, dangling or not.
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  // Whatever this program makes is its owner's alone: an archive holds the
  // profile's passwords and cookies, as the unpacked files do.
  const mode_t create_mode = 0600;
  // Opening a named pipe waits for a program at its other end; without
  // waiting, such a file (and any device or socket) is recognised and refused:
  // only files and directories hold bytes to keep or overwrite.
  const AtPath at(path);
  int fd;
  do {
    fd = ::openat(at.dir(), at.name(), flags | O_NONBLOCK, create_mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    file.fail(IoOperation::kOpen, errno);
    return file;
  }
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  const bool wanted =
      S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && mode != OpenMode::kReadFileNoFollow);
  if (!known || !wanted) {
    ::close(fd);
    return file;
  }
  // O_NONBLOCK changes nothing for a regular file, so only a directory pays
  // the two calls that clear it.
  if (S_ISDIR(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return file;
  }
  file.handle_ = fd;
  file.size_ = static_cast<long long>(st.st_size);
  return file;
}

long long File::read(void* buffer, std::size_t size) {
  if (!is_open() || fault_now(IoFault::kRead)) return -1;
  ssize_t got;
  do {
    got = ::read(fd_of(handle_), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) fail(IoOperation::kRead, errno);
  return got;
}

bool File::write(const void* data, std::size_t size) {
  if (!is_open()) return false;
  size_ = kUnknownSize;
  too_large_ = false;
  const char* bytes = static_cast<const char*>(data);
  if (fault_now(IoFault::kWrite)) {
    // A short write: part of the block reaches the file, as when the disk fills.
    const std::size_t part = size / 2;
    if (part > 0) (void)!::write(fd_of(handle_), bytes, part);
    return false;
  }
  std::size_t fits = size;
  if (io_file_size_limited()) {
    const off_t at = ::lseek(fd_of(handle_), 0, SEEK_CUR);
    if (at >= 0) fits = io_bytes_within_limit(static_cast<std::uint64_t>(at), size);
  }
  while (fits > 0) {
    const ssize_t done = ::write(fd_of(handle_), bytes, fits);
    if (done < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // FAT32 ends a file one byte below 4 GiB; the write up to that end
      // succeeds and the next one fails so. fusefat stops files at 2 GiB
      // and refuses the write past it with EPERM instead.
      too_large_ = error == EFBIG ||
                   (error == EPERM && ::lseek(fd_of(handle_), 0, SEEK_CUR) >= kFuseFatLargestFile);
      return fail(IoOperation::kWrite, error);
    }
    if (done == 0) return false;
    bytes += done;
    fits -= static_cast<std::size_t>(done);
    size -= static_cast<std::size_t>(done);
  }
  // What the test limit kept back is refused as the file system would.
  too_large_ = size > 0;
  if (too_large_) fail(IoOperation::kWrite, EFBIG);
  return size == 0;
}

bool File::seek(std::uint64_t offset) {
  if (!is_open()) return false;
  return ::lseek(fd_of(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

long long File::size() const {
  if (!is_open()) return -1;
  if (size_ != kUnknownSize) return size_;
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool File::sync() {
  if (!is_open() || fault_now(IoFault::kSync)) return false;
  if (::fsync(fd_of(handle_)) == 0) return true;
  return fail(IoOperation::kSync, errno);
}

bool File::write_behind(std::uint64_t settled, std::uint64_t end) {
  if (!is_open() || fault_now(IoFault::kSync)) return false;
  const int fd = fd_of(handle_);
  constexpr unsigned kWaitForWrite =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  const bool behind =
      (settled == 0 || ::sync_file_range(fd, 0, static_cast<off_t>(settled), kWaitForWrite) == 0) &&
      (end <= settled ||
       ::sync_file_range(fd, static_cast<off_t>(settled), static_cast<off_t>(end - settled),
                         SYNC_FILE_RANGE_WRITE) == 0);
  if (behind) return true;
  // A file system that cannot write a range on its own is synced whole.
  if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE) return sync();
  return fail(IoOperation::kSync, errno);
}

bool File::copy_permissions_of(const std::string& like) {
  if (!is_open()) return false;
  struct stat st {};
  mode_t bits;
  if (::stat(posix_path(like).c_str(), &st) == 0) {
    bits = st.st_mode & 07777;
  } else {
    // A new archive is its owner's alone, as the profile it holds.
    bits = 0600;
  }
  if (fault_now(IoFault::kPermissions)) return false;
  return ::fchmod(fd_of(handle_), bits) == 0;
}

bool File::close() {
  if (!is_open()) return true;
  const int fd = fd_of(std::exchange(handle_, kNoHandle));
  const bool fault = fault_now(IoFault::kClose);
  // close() is not retried on EINTR: the descriptor is gone either way on Linux.
  const bool closed = ::close(fd) == 0;
  if (!closed) fail(IoOperation::kClose, errno);
  return closed && !fault;
}

namespace {

// A new name is durable only once the directory holding it is on disk.
IoResult sync_directory_of(const AtPath& target, const std::string& path) {
  const int dir = ::openat(target.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return IoResult();  // the rename itself happened; nothing more can be done
  const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
  const int error = errno;
  ::close(dir);
  if (synced) return IoResult();
  return IoError(IoOperation::kSyncDirectory, path, error);
}

// Whether link() failed because the file system gives a file one name only
// (FAT and exFAT refuse with EPERM, others with EOPNOTSUPP or EMLINK).
bool one_name_per_file(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// Whether anything has the name; on FAT that is any name differing only in
// letter case, which the lookup finds as the same entry.
bool name_taken(const AtPath& at) {
  struct stat st {};
  return ::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

IoResult rename_replace(const std::string& from, const std::string& to) {
  IoError fault;
  if (io_fault_now(IoFault::kRename, from, fault, to)) return fault;
  const AtPath source(from);
  const AtPath target(to);
  if (::renameat(source.dir(), source.name(), target.dir(), target.name()) != 0) {
    return IoError(IoOperation::kRename, from, errno);
  }
  return sync_directory_of(target, to);
}

IoResult rename_no_replace(const std::string& from, const std::string& to) {
  IoError fault;
  if (io_fault_now(IoFault::kRename, from, fault, to)) return fault;
  const AtPath source(from);
  const AtPath target(to);
  if (::renameat2(source.dir(), source.name(), target.dir(), target.name(), RENAME_NOREPLACE) !=
      0) {
    // Older kernels and some file systems know no such rename; a second
    // name made with link() is refused just the same when the name is taken.
    if (errno != EINVAL && errno != ENOSYS) return IoError(IoOperation::kRename, from, errno);
    // FAT and exFAT know neither: there the name is looked up first (under
    // any letter case), then the file renamed; between the two only another
    // program could take the name, as the directory's lock keeps out other
    // starts of this one.
    if (::linkat(source.dir(), source.name(), target.dir(), target.name(), 0) == 0) {
      ::unlinkat(source.dir(), source.name(), 0);
    } else if (!one_name_per_file(errno) || name_taken(target) ||
               ::renameat(source.dir(), source.name(), target.dir(), target.name()) != 0) {
      return IoError(IoOperation::kRename, from, errno);
    }
  }
  return sync_directory_of(target, to);
}

long long file_size64(const std::string& path) {
  struct stat st {};
  if (::stat(posix_path(path).c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return 0;
  return static_cast<long long>(st.st_size);
}

IoResult remove_file(const std::string& path) {
  const AtPath at(path);
  if (::unlinkat(at.dir(), at.name(), 0) == 0) return IoResult();
  return IoError(IoOperation::kRemove, path, errno);
}

const char* platform_name_separators() { return ""; }

EntryKind entry_kind(const std::string& path) {
  struct stat st {};
  if (::lstat(posix_path(path).c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::kMissing : EntryKind::kOther;
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  return EntryKind::kSpecial;
}

bool link_target(const std::string& path, std::string& target) {
  // The limit the system itself puts on a chain of links.
  constexpr int kMaxHops = 40;
  std::string current = posix_path(path);
  for (int hop = 0; hop <= kMaxHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = replace_all(current, "/", "\\");
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return false;
    const std::string next(buffer, static_cast<std::size_t>(length));
    if (next.front() == '/') {
      current = next;
    } else {
      const std::string directory = directory_of(current);
      current = (directory == "/" ? "" : directory) + "/" + next;
    }
  }
  return false;
}

FileLock::~FileLock() { release(); }

FileLock::Result FileLock::acquire(const std::string& lock_file_path) {
  release();
  const AtPath at(lock_file_path);
  // flock locks belong to the open file, so a second opening, even by the
  // same process, is refused while this one holds it; the system drops the
  // lock when the process ends. A named pipe in its place is opened without
  // waiting for a writer, and refused below. The owner's alone, as every
  // file the program makes: another local user who could open it could hold
  // the lock for ever, and no start would then run.
  int fd =
      ::openat(at.dir(), at.name(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  // A lock file that exists in a directory that cannot be written to any
  // more can still be locked.
  if (fd < 0) fd = ::openat(at.dir(), at.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // Something of another kind under the lock's name (a link, a folder)
    // would turn the lock off without a word.
    const bool other =
        ::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode);
    return other ? Result::kNotAFile : Result::kUnavailable;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Result::kNotAFile;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Result::kBusy : Result::kUnavailable;
  }
  handle_ = fd;
  return Result::kHeld;
}

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  ::close(fd_of(std::exchange(handle_, kNoHandle)));
}

long platform_error_code(IoFailure failure) {
  if (failure == IoFailure::kDiskFull) return ENOSPC;
  if (failure == IoFailure::kNotPermitted) return EPERM;
  return failure == IoFailure::kDeviceError ? EIO : EACCES;
}

std::string system_error_text(long code) {
  // strerror's table is the system's own wording; its buffer is not kept.
  const char* text = std::strerror(static_cast<int>(code));
  return text != nullptr ? std::string(text) : std::string();
}

long long free_disk_space(const std::string& folder) {
  long long faked = 0;
  if (io_faked_free_space(faked)) return faked;
  struct statvfs space {};
  if (statvfs(posix_path(folder).c_str(), &space) != 0) return -1;
  return static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize);
}
