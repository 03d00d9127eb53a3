// The few system calls a walk below a directory is made of, each on one name
// in a directory already reached and none of them going through a link. The
// platform halves (tree_walk_posix.cpp, tree_walk_win32.cpp) give them; what
// is done with a link, a missing directory or a file of several names, for
// the unpack and for the burn alike, is decided once, in tree_walk.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/io_error.h"
#include "support/places.h"

namespace tree_walk {

// A directory reached below the base, or an open file. A directory is a
// descriptor where the system opens names relative to an open directory;
// where it cannot (Windows), what the platform half keeps for it.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

// What stands at a name, as far as the walk's rules need to tell.
enum class Met {
  kOpened,   // a directory entered, a file opened
  kMissing,  // nothing has the name
  kLink,     // a symbolic link, junction or other reparse point, not gone through
  kShared,   // a regular file with further names (hard links); when writing,
             // also one that holds bytes: either is replaced, never emptied
  kNoData,   // no bytes of its own: a directory where a file was wanted, a
             // named pipe, a socket, a device
  kTaken,    // (writing) a file this walk made under another name that the
             // system takes for this one (letter case, a short name)
  kBusy,     // (writing) open elsewhere in a way that keeps it from being
             // opened now (Windows: for writing, without sharing it)
  kFailed,   // anything else: no access, a file where a directory was wanted
};

// How what a walk wrote is made durable.
enum class FlushRule {
  // One flush of the file system at the end covers every file and name
  // (a local kernel file system known to keep that promise).
  kWholeFileSystem,
  // Each file is flushed whole before its close, each directory that
  // gained entries at the end (any other file system: a flush of the whole
  // file system may flush nothing there).
  kEachFileAndDirectory,
  // Each file is flushed whole before its close; each directory was
  // flushed as it was made (Windows: no user may flush a volume).
  kEachFile,
};

// One walk's calls. Each object keeps what its platform needs to remember
// between them (on Windows the files it made and the root's final path).
class Calls {
 public:
  Calls();
  ~Calls();
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  // The base of a walk that writes, taken as it is (a link naming it is
  // followed: the caller chose that path), made when missing and `make`;
  // `made` tells whether this call made it.
  Handle open_base(const std::string& base, bool make, bool& made);
  // The root of a walk that overwrites: taken as it is, never made, and
  // remembered as the place every opened file must lie below.
  Handle open_root(const std::string& root);
  // Gives a directory handle back (the base's too).
  static void close_directory(Handle directory);
  // Remembers the directory `guarded`, never entered by this walk, when it
  // lies strictly below `base`.
  void guard(Handle base, const std::string& guarded);
  // Whether `directory` is the guarded one.
  bool is_guarded(Handle directory) const;
  // Whether a directory kept from an earlier call still stands for its path:
  // true where it is held open, false where it is only a path and a later
  // call must look at every component again.
  static bool directories_stay_open();
  // Whether `relative` below `base` keeps within the system's limits on the
  // length of a path and of one component.
  static bool fits_limits(const std::string& base, const std::string& relative);

  Met open_directory(Handle parent, const std::string& name, Handle& out);
  // False when the directory could not be made, or made but not durably;
  // `made` tells whether this call made it (false when something had the
  // name already).
  bool make_directory(Handle parent, const std::string& name, bool& made);
  // How the files and directories written below `base` reach the disk.
  static FlushRule flush_rule(Handle base);
  // Puts on the disk what make_directory and the flushing thread did not
  // already: under kWholeFileSystem every directory made and file written
  // below `base` since it was opened, otherwise the base directory's entries.
  // `path`: the base's, which a failure names.
  bool sync_below(Handle base, const std::string& path);
  // Flushes the entries of the directory `relative` below `base` (reached
  // without going through a link); under kEachFileAndDirectory only.
  bool flush_entries(Handle base, const std::string& relative);
  // Removes the link `name` itself, never what it leads to.
  bool remove_link(Handle parent, const std::string& name);
  // Removes the name `name` of a file that has further names.
  bool remove_name(Handle parent, const std::string& name);

  // Opens `name` for writing, empty, creating it when missing. `made`: the
  // directory was made by this walk, so a new file can be created exclusively.
  // `again`: the caller means to replace a file of this very name it wrote
  // before (never kTaken then).
  Met open_for_writing(Handle directory, const std::string& name, bool made, bool again,
                       Handle& out);
  // Opens an existing regular file of one name for reading and writing,
  // neither created nor truncated; `size` is its size when known, else -1.
  // kFailed too for a file that does not lie below the root.
  Met open_for_overwrite(Handle directory, const std::string& name, Handle& out, long long& size);

  // Opens an existing regular file for reading, others free to go on
  // writing it; a file of several names is opened too, as reading takes
  // nothing from it. `facts`: its size and last write as it was opened.
  Met open_for_reading(Handle directory, const std::string& name, Handle& out, FileFacts& facts);

  // The failure of the last call above that failed with a code from the
  // system; no failure while none has.
  const IoError& error() const { return error_; }

 private:
  // Notes the failure of a call on `name`; false, for the caller to return.
  bool fail(IoOperation operation, const std::string& name, long code) {
    error_ = IoError(operation, name, code);
    return false;
  }

  struct Own;
  std::unique_ptr<Own> own_;
  IoError error_;
};

}  // namespace tree_walk
