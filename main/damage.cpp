// Setting a damaged archive aside, as a copy or under a new name.
#include "main/damage.h"

#include "main/dated_names.h"
#include "main/messages.h"
#include "main/state.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"

namespace {

constexpr std::size_t kCopyBlockSize = 256 * 1024;

// Copies `source` into `copy`, its permissions too, and flushes the copy.
// `done`: the bytes copied; `failure`: why the copy is not whole.
bool copy_whole(File& source, File& copy, const std::string& like, unsigned long long& done,
                IoError& failure) {
  std::vector<unsigned char> block(kCopyBlockSize);
  bool copied = true;
  for (;;) {
    const long long got = source.read(block.data(), block.size());
    if (got < 0) {
      copied = false;
      failure = source.error();
    }
    if (got <= 0) break;
    if (!copy.write(block.data(), static_cast<std::size_t>(got))) {
      copied = false;
      failure = copy.error();
      break;
    }
    done += static_cast<unsigned long long>(got);
  }
  // Bits a stick cannot hold fail nothing.
  if (!copy.copy_permissions_of(like) && copy.error()) failure = copy.error();
  if (copied && !copy.sync()) {
    copied = false;
    failure = copy.error();
  }
  if (!copy.close()) {
    copied = false;
    failure = copy.error();
  }
  return copied;
}

}  // namespace

std::string keep_damaged_copy(const std::string& archive_name, IoError& failure) {
  const LocalTime when = program_hooks().now();
  const std::string archive = join_path(archive_dir(), archive_name);
  File source = File::open(archive, OpenMode::kRead);
  if (!source.is_open()) {
    failure = source.error();
    return std::string();
  }
  return take_dated_name(
      [&](int counter) { return damaged_archive_name(archive_name, when, counter); },
      [&](const std::string& name) {
        const std::string path = join_path(archive_dir(), name);
        File copy = File::open(path, OpenMode::kCreateNew);
        if (!copy.is_open()) {
          failure = copy.error();
          // A taken name moves on to the next; any other failure would recur.
          return entry_kind(path) == EntryKind::kMissing ? NameTry::kFailed : NameTry::kInUse;
        }
        unsigned long long done = 0;
        if (copy_whole(source, copy, archive, done, failure)) return NameTry::kTaken;
        // Asked before the part written is removed, which frees its room again.
        const long long size = source.size();
        const unsigned long long left = size > 0 && static_cast<unsigned long long>(size) > done
                                            ? static_cast<unsigned long long>(size) - done
                                            : 1;
        failure = explain_when_disk_full(failure, archive_dir(), left);
        delete_file(path);
        return NameTry::kFailed;
      });
}

void set_damaged_archive_aside(const std::string& archive_name,
                               const std::vector<DamagedRecord>& damaged) {
  const LocalTime when = program_hooks().now();
  const std::string archive = join_path(archive_dir(), archive_name);
  const std::string kept = take_dated_name(
      [&](int counter) { return damaged_archive_name(archive_name, when, counter); },
      [&](const std::string& name) {
        const std::string path = join_path(archive_dir(), name);
        // The rename never replaces a file: a taken name moves on to the next.
        if (rename_no_replace(archive, path)) return NameTry::kTaken;
        return entry_kind(path) == EntryKind::kMissing ? NameTry::kFailed : NameTry::kInUse;
      });
  show_damaged_files(damaged, kept);
}
