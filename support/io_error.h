// Why a call of the file layer failed, as a value: each call that can fail
// gives its failure back (File keeps the one of its last failed call), and
// whoever reports the failure passes it on to the message that shows it.
#pragma once

#include <string>
#include <utility>

// The calls of the file layer that can fail; the first eight are also the
// kinds of injected faults (IoFault, file_io.h).
enum class IoOperation {
  kOpen,
  kRead,
  kWrite,
  kSync,
  kClose,
  kRename,
  kPermissions,
  kSyncDirectory,
  kMakeDirectory,
  kRemove,
};

class IoError {
 public:
  // No failure.
  IoError() = default;
  // `code`: the system's error code (errno, GetLastError); 0 for a failure
  // the system gave no code for, which has no reason to show.
  IoError(IoOperation operation, std::string path, long code)
      : operation_(operation), path_(std::move(path)), code_(code) {}

  // Whether there is a failure with a reason to show.
  bool failed() const { return code_ != 0; }
  explicit operator bool() const { return failed(); }
  IoOperation operation() const { return operation_; }
  // The path the failed call was made on, as the program names it.
  const std::string& path() const { return path_; }
  long code() const { return code_; }
  // The system's own words for the failure ("No space left on device"), one
  // line, UTF-8, or the explanation given to it; empty when none failed.
  std::string reason() const;
  // What really happened where the system's words mislead (a full disk that
  // a FAT driver calls "Operation not permitted").
  void explain(std::string why) { explanation_ = std::move(why); }

 private:
  IoOperation operation_ = IoOperation::kOpen;
  std::string path_;
  long code_ = 0;
  std::string explanation_;
};

// The result of a free function of the file layer (a rename, a removal):
// success, or the failure.
class IoResult {
 public:
  IoResult() = default;
  IoResult(IoError error) : error_(std::move(error)), ok_(false) {}  // NOLINT: a failure converts
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // The failure; no failure when ok().
  const IoError& error() const { return error_; }

 private:
  IoError error_;
  bool ok_ = true;
};

// `failure` of a write or flush into `folder` with `needed` bytes still to
// write, explained as a full disk when the disk holding the folder has less
// room than that. Some file systems (FAT through a user-space driver) report
// a full stick as "Operation not permitted", which sends the user looking
// for a fault that is not there. The system's reason stays where the room is
// enough or cannot be told, and where nothing failed.
IoError explain_when_disk_full(IoError failure, const std::string& folder,
                               unsigned long long needed);

// For the platform layer: the system's message for an error code, one line,
// UTF-8; empty when the system has none.
std::string system_error_text(long code);
