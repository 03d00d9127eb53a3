// POSIX side of the held directories: a descriptor per directory, and every
// path below one reached from it with openat and O_NOFOLLOW (AtPath in
// posix_path.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/held_dirs.h"
#include "support/posix_path.h"

namespace {

struct Held {
  std::string native;  // without a trailing slash, "/" for the root
  int fd = -1;
  struct stat identity {};
};

std::vector<Held>& held() {
  static std::vector<Held> directories;
  return directories;
}

int open_directory(int parent, const char* name, int extra) {
  int fd;
  do {
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opened when first wanted: the home may be made only by the run.
bool ensure_open(Held& directory) {
  if (directory.fd >= 0) return true;
  const int saved = errno;
  directory.fd = open_directory(AT_FDCWD, directory.native.c_str(), 0);
  if (directory.fd >= 0 && ::fstat(directory.fd, &directory.identity) != 0) {
    ::close(directory.fd);
    directory.fd = -1;
  }
  errno = saved;
  return directory.fd >= 0;
}

std::string trimmed(std::string native) {
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// The held directory with the longest path that is `native` or lies above it.
Held* holder_of(const std::string& native, std::size_t& rest_at) {
  Held* best = nullptr;
  for (Held& directory : held()) {
    const std::string& base = directory.native;
    const bool root = base == "/";
    const bool within = native == base ||
                        (native.size() > base.size() && native.compare(0, base.size(), base) == 0 &&
                         (root || native[base.size()] == '/'));
    if (within && (best == nullptr || base.size() > best->native.size())) best = &directory;
  }
  if (best != nullptr) {
    rest_at = best->native.size();
    while (rest_at < native.size() && native[rest_at] == '/') ++rest_at;
  }
  return best;
}

}  // namespace

HeldDirectories::HeldDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    if (directory.empty()) continue;
    Held entry;
    entry.native = trimmed(posix_path(directory));
    ensure_open(entry);
    held().push_back(entry);
  }
}

HeldDirectories::~HeldDirectories() {
  for (Held& directory : held()) {
    if (directory.fd >= 0) ::close(directory.fd);
  }
  held().clear();
}

AtPath::AtPath(const std::string& path) {
  const std::string native = posix_path(path);
  std::size_t rest_at = 0;
  Held* holder = holder_of(trimmed(native), rest_at);
  if (holder == nullptr || !ensure_open(*holder)) {
    dir_ = AT_FDCWD;
    name_ = native;
    return;
  }
  anchored_ = true;
  const std::string rest = trimmed(native).substr(rest_at);
  if (rest.empty()) {
    dir_ = holder->fd;
    name_ = ".";
    return;
  }
  // Every directory on the way is entered without following a link: one
  // swapped in since the path was built ends the walk here.
  int at = holder->fd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    if (slash == std::string::npos) break;
    const std::string component = rest.substr(start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") continue;
    const int next = open_directory(at, component.c_str(), O_NOFOLLOW);
    const int error = errno;
    if (at != holder->fd) ::close(at);
    errno = error;
    if (next < 0) {
      error_ = errno;
      failed_ = true;
      dir_ = -1;
      return;
    }
    at = next;
  }
  dir_ = at;
  owned_ = at != holder->fd;
  name_ = rest.substr(start);
  if (name_.empty()) name_ = ".";
}

AtPath::~AtPath() {
  if (owned_) ::close(dir_);
}

bool is_held_directory(unsigned long long device, unsigned long long inode) {
  for (Held& directory : held()) {
    if (ensure_open(directory) &&
        static_cast<unsigned long long>(directory.identity.st_dev) == device &&
        static_cast<unsigned long long>(directory.identity.st_ino) == inode) {
      return true;
    }
  }
  return false;
}
