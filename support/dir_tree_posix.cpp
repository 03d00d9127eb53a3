// POSIX side of the whole-directory operations: mkdirat with owner-only
// bits, renameat2's exchange, and the removal of a tree through directory
// descriptors (unlinkat), never going through a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/posix_path.h"

namespace {

constexpr mode_t kOwnerOnly = 0700;
// A folder that comes back as something else after each removal is fought
// only this often.
constexpr int kAttempts = 4;
// Deeper trees are not removed: each level holds a descriptor open.
constexpr int kMaxDepth = 256;

int open_directory_at(int parent, const char* name) {
  int fd;
  do {
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Makes a rename in the directory `at` names a directory in durable.
bool sync_directory(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// What a name stood for when it was looked at.
struct Identity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Identity identity_at(int dir, const char* name) {
  struct stat st {};
  Identity identity;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    identity = {true, st.st_dev, st.st_ino};
  }
  return identity;
}

// Whether the name now stands for a real directory: the one looked at
// before, or one of this process's owner (a FAT driver may number a folder
// anew when it is renamed); neither a link nor a folder another user put in
// its place.
bool own_directory_at(int dir, const char* name, const Identity& before) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  return (before.known && st.st_dev == before.device && st.st_ino == before.inode) ||
         st.st_uid == ::geteuid();
}

bool remove_entry_at(int parent, const char* name, int depth);

// Removes everything in the open directory `dir`, the names read first: the
// listing is not read while it changes.
bool clear_directory(int dir, int depth) {
  const int listing_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return false;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  bool all = true;
  for (const std::string& name : names) all = remove_entry_at(dir, name.c_str(), depth + 1) && all;
  return all;
}

// Removes the name `name` in `parent`: a file or a link itself, a directory
// with all it holds, each reached from its parent's descriptor, so that a
// folder swapped for a link meanwhile only loses the link. A held directory
// (the home, the archive directory) is never removed, nor anything holding it.
bool remove_entry_at(int parent, const char* name, int depth) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Files and links are the most, and unlink never follows a link.
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    if (depth > kMaxDepth) return false;
    const int dir = open_directory_at(parent, name);
    if (dir < 0) {
      if (errno == ENOENT) return true;
      // Became a link or a file since: unlinked on the next turn.
      if (errno == ELOOP || errno == ENOTDIR) continue;
      return false;
    }
    struct stat st {};
    if (::fstat(dir, &st) != 0 || is_held_directory(static_cast<unsigned long long>(st.st_dev),
                                                    static_cast<unsigned long long>(st.st_ino))) {
      ::close(dir);
      return false;
    }
    const bool cleared = clear_directory(dir, depth);
    ::close(dir);
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0) return cleared;
    if (errno == ENOENT) return cleared;
    // Something came back in it, or the name is no directory any more.
    if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR) return false;
  }
  return false;
}

}  // namespace

bool make_private_directory(const std::string& path) {
  const AtPath at(path);
  // The mode never grants others anything, and the umask may only take bits
  // away; fchmod puts back the owner's, where the file system keeps bits at
  // all (FAT refuses it, and the directory is made none the less). The
  // directory is opened without following a link: one swapped in for it
  // meanwhile keeps its target's bits.
  if (::mkdirat(at.dir(), at.name(), kOwnerOnly) != 0) return false;
  const int fd = open_directory_at(at.dir(), at.name());
  if (fd >= 0) {
    ::fchmod(fd, kOwnerOnly);
    ::close(fd);
  }
  return true;
}

bool make_directory_private(const std::string& path) {
  const AtPath at(path);
  const int fd = open_directory_at(at.dir(), at.name());
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, kOwnerOnly) == 0;
  ::close(fd);
  return ok;
}

Exchange exchange_directories(const std::string& a, const std::string& b) {
  const AtPath first(a);
  const AtPath second(b);
  const Identity first_before = identity_at(first.dir(), first.name());
  const Identity second_before = identity_at(second.dir(), second.name());
  if (::renameat2(first.dir(), first.name(), second.dir(), second.name(), RENAME_EXCHANGE) != 0) {
    // FAT and some older file systems know no exchange.
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Exchange::kUnsupported
                                                                  : Exchange::kFailed;
  }
  // A link or another user's folder swapped in for the first name would now
  // have the second: the two are exchanged back.
  if (!own_directory_at(second.dir(), second.name(), first_before) ||
      !own_directory_at(first.dir(), first.name(), second_before)) {
    ::renameat2(first.dir(), first.name(), second.dir(), second.name(), RENAME_EXCHANGE);
    return Exchange::kFailed;
  }
  return sync_directory(second.dir()) ? Exchange::kDone : Exchange::kFailed;
}

IoResult rename_directory(const std::string& from, const std::string& to) {
  // No system failure for a folder that is not one's own: nothing to add.
  const IoError not_own(IoOperation::kRename, from, 0);
  Identity before;
  {
    const AtPath source(from);
    before = identity_at(source.dir(), source.name());
    if (!own_directory_at(source.dir(), source.name(), before)) return not_own;
  }
  IoResult renamed = rename_no_replace(from, to);
  if (!renamed) return renamed;
  const AtPath target(to);
  if (own_directory_at(target.dir(), target.name(), before)) return renamed;
  // Swapped between the look and the rename: whatever it is goes back.
  rename_no_replace(to, from);
  return not_own;
}

bool remove_tree(const std::string& path) {
  const AtPath at(path);
  if (!at.ok()) return at.error() == ENOENT || at.error() == ENOTDIR;
  // A held directory itself is never removed.
  if (std::string(at.name()) == ".") return false;
  return remove_entry_at(at.dir(), at.name(), 0);
}

bool remove_empty_directory(const std::string& path) {
  const AtPath at(path);
  return ::unlinkat(at.dir(), at.name(), AT_REMOVEDIR) == 0;
}

bool remove_link(const std::string& path) {
  const AtPath at(path);
  return ::unlinkat(at.dir(), at.name(), 0) == 0;
}
