// POSIX side of the system's places: $HOME, /proc/self/exe, a mount point
// found by its device, and a file's stat.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/places.h"
#include "support/posix_path.h"
#include "support/text.h"

namespace {

// The system's slashes as the program's backslashes.
std::string program_form(const std::string& path) { return replace_all(path, "/", "\\"); }

}  // namespace

std::string user_home_directory() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string() : program_form(home);
}

std::string running_program_path() {
  char buffer[PATH_MAX + 1];
  const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return std::string();
  return program_form(std::string(buffer, static_cast<std::size_t>(length)));
}

bool is_volume_root(const std::string& directory) {
  struct stat self {};
  struct stat parent {};
  const std::string path = posix_path(directory);
  if (stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  if (stat((path + "/..").c_str(), &parent) != 0) return false;
  // The root's parent is itself; a mount point's parent is on another device.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool file_facts(const std::string& path, FileFacts& facts) {
  struct stat info {};
  if (lstat(posix_path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  facts.size = static_cast<long long>(info.st_size);
  facts.modified = static_cast<long long>(info.st_mtime);
  return true;
}
