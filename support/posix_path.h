// The program's paths as the POSIX calls take them; for the POSIX layer only.
#pragma once

#include <string>

#include "support/text.h"

// Inside the program the backslash separates components on every system, so
// that paths are built and compared one way; the slash the system wants is
// put in only at the call.
inline std::string posix_path(const std::string& path) { return replace_all(path, "\\", "/"); }

// For the POSIX layer: a directory descriptor and a name in it that stand
// for `path`, for the *at calls. Below a held directory (held_dirs.h) the
// descriptor is reached from that directory's, entering each directory on
// the way without following a link ("." as the name for the held directory
// itself); elsewhere it is the current directory's and the name the whole
// path, as the plain calls would take it.
class AtPath {
 public:
  explicit AtPath(const std::string& path);
  ~AtPath();
  AtPath(const AtPath&) = delete;
  AtPath& operator=(const AtPath&) = delete;

  // False when a directory on the way could not be entered (errno says
  // why; ELOOP or ENOTDIR for a link): every call on it then fails.
  bool ok() const { return !failed_; }
  // The errno of the directory that could not be entered.
  int error() const { return error_; }
  int dir() const { return dir_; }
  const char* name() const { return name_.c_str(); }
  // Whether the path lies below a held directory: its last component is
  // then never followed either where the call can refuse a link.
  bool anchored() const { return anchored_; }

 private:
  int dir_ = -1;
  bool owned_ = false;
  bool failed_ = false;
  bool anchored_ = false;
  int error_ = 0;
  std::string name_;
};

// Whether the directory of this device and inode number is a held one: such
// a directory is never removed.
bool is_held_directory(unsigned long long device, unsigned long long inode);
