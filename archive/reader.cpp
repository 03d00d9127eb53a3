// The archive reader: recreates each stored file below the profile
// directory. Whatever the archive's bytes, it writes nowhere else, reserves
// no more memory than the archive still holds, and always comes to an end.
#include "archive/reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "archive/archive_input.h"
#include "archive/checksum.h"
#include "archive/format.h"
#include "archive/record_placement.h"
#include "archive/record_scan.h"
#include "support/code_page.h"
#include "support/confined.h"
#include "support/dir.h"
#include "support/fs.h"
#include "support/text.h"

namespace {

// Copies `count` data bytes to the target (none when it is not open), with
// their checksum; false when the archive ended first. `written` turns false
// when the target did not take every byte. The bytes go out from the
// input's own buffer, never copied on the way.
bool copy_data(ArchiveInput& input, File& target, std::uint64_t count, bool& written,
               std::uint32_t& checksum) {
  while (count > 0) {
    const unsigned char* data = nullptr;
    const std::size_t got =
        input.borrow(data, static_cast<std::size_t>(std::min<std::uint64_t>(
                               count, std::numeric_limits<std::size_t>::max())));
    if (got == 0) return false;
    checksum = checksum_update(checksum, data, got);
    // A target that stops taking bytes is abandoned, but the archive's
    // data are still passed over so the next record is found.
    if (written && target.is_open()) written = target.write(data, got);
    count -= got;
  }
  return true;
}

// The hashes of the names written so far, in one open-addressed table of the
// hash values themselves: a set with a node per name would be the unpack's
// largest use of memory on a profile of many small files.
class NameHashes {
 public:
  bool contains(std::size_t hash) const {
    if (slots_.empty()) return false;
    const std::size_t value = stored_value(hash);
    for (std::size_t i = first_slot(value);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == value) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

  void insert(std::size_t hash) {
    // At most seven slots in eight are taken, so that a probe for a name
    // not written soon meets an empty one.
    if ((count_ + 1) * 8 > slots_.size() * 7) grow();
    const std::size_t value = stored_value(hash);
    std::size_t i = first_slot(value);
    while (slots_[i] != kEmpty && slots_[i] != value) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i] == kEmpty) ++count_;
    slots_[i] = value;
  }

 private:
  static constexpr std::size_t kEmpty = 0;
  static constexpr std::size_t kFirstSize = 64;

  // 0 marks an empty slot; a hash of 0 is kept as 1, which at worst takes a
  // name for another one as a hash collision would.
  static std::size_t stored_value(std::size_t hash) { return hash == kEmpty ? 1 : hash; }

  std::size_t first_slot(std::size_t value) const {
    // Spreads hashes whose low bits agree over the table.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(value) * 0x9E3779B97F4A7C15ull >>
                                    32) &
           (slots_.size() - 1);
  }

  void grow() {
    std::vector<std::size_t> old(slots_.empty() ? kFirstSize : slots_.size() * 2, kEmpty);
    old.swap(slots_);
    count_ = 0;
    for (const std::size_t value : old) {
      if (value != kEmpty) insert(value);
    }
  }

  std::vector<std::size_t> slots_;
  std::size_t count_ = 0;
};

// The directory holding the archive, which the unpack must never write into.
std::string archive_directory(const std::string& archive_path) {
  const std::size_t cut = archive_path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  return cut == 0 ? archive_path.substr(0, 1) : archive_path.substr(0, cut);
}

// Whether data read whole carry the checksum their record holds.
bool matches(const RecordHeader& header, std::uint32_t checksum) {
  return header.checksum == kNoChecksum || header.checksum == checksum;
}

// The outcome of a walk whose every record was handled: `whole` tells
// whether each went where it belongs.
UnpackOutcome outcome_of(const RecordScanner& scan, bool whole) {
  switch (scan.end()) {
    case ScanEnd::kNotAnArchive:
      return UnpackOutcome::kNotAnArchive;
    case ScanEnd::kReadError:
      return UnpackOutcome::kReadError;
    case ScanEnd::kEmpty:
      return UnpackOutcome::kComplete;
    case ScanEnd::kAtTrailer:
    case ScanEnd::kCut:
      break;
  }
  if (!whole) return UnpackOutcome::kIncomplete;
  return scan.end() == ScanEnd::kCut || !scan.lost().empty() ? UnpackOutcome::kDamaged
                                                             : UnpackOutcome::kComplete;
}

// Walks the archive, handing each record's data to `take`, which reads at
// most the bytes available; false from it ends the walk.
UnpackOutcome walk_records(File& file, UnpackReport& report,
                           const std::function<bool(const ScannedRecord&, ArchiveInput&)>& take,
                           bool& whole) {
  // The length is taken once, from the open file, all 64 bits of it.
  const long long length = file.size();
  if (length < 0) return UnpackOutcome::kReadError;
  RecordScanner scan(file, static_cast<std::uint64_t>(length));
  ScannedRecord record;
  while (scan.next(record)) {
    if (record.cut_short) {
      report.cut_short.push_back(record.name);
    } else {
      ++report.whole_records;
    }
    if (!take(record, scan.input())) break;
  }
  report.lost = scan.lost();
  if (scan.input().failed()) {
    report.failure = file.error();
    return UnpackOutcome::kReadError;
  }
  return outcome_of(scan, whole);
}

// The unpack of one record after another into the tree, each step named:
// its file made (or the record passed over, and named), its data written,
// the file handed over to be put on the disk, its checksum compared.
class RecordUnpacker {
 public:
  RecordUnpacker(File& archive, ConfinedTree& tree, const std::string& prefix,
                 const std::string& base_path, const UnpackProgress& progress, UnpackReport& report)
      : archive_(archive),
        tree_(tree),
        prefix_(prefix),
        base_path_(base_path),
        progress_(progress),
        report_(report) {}

  // False where the archive could not be read on.
  bool take(const ScannedRecord& record, ArchiveInput& input) {
    File target;
    if (!make_file(record.name, target)) return true;
    const std::uint64_t data_position = input.position();
    if (progress_) progress_(record.name, static_cast<long long>(data_position));
    Written data = write_data(record, input, target);
    hand_over(target, data, data_position);
    // The walk knew the bytes were there: one missing now is a read error.
    if (!data.copied) return false;
    // A record cut short names no checksum mismatch: nothing says what its
    // missing bytes held.
    if (!record.cut_short && !matches(record.header, data.checksum)) {
      report_.damaged.push_back({record.name, data_position});
    }
    return true;
  }

  // Everything that keeps the profile directory from holding the archive's
  // whole profile makes the unpack incomplete; the run goes on where it can.
  bool& whole() { return whole_; }

 private:
  struct Written {
    bool written = true;     // every byte went into the file
    bool copied = true;      // every byte the record holds was read
    std::uint64_t size = 0;  // the bytes written
    std::uint32_t checksum = kChecksumStart;
  };

  // Makes the record's file; false when the record is passed over. A
  // refused name is not a failure: its data are passed over and the
  // archive's other records are all written. Nor is a name this computer
  // cannot hold: the record stays in the archive, and the next pack keeps
  // it there. Both are named in the report.
  bool make_file(const std::string& stored_name, File& target) {
    CreateResult created = CreateResult::kRefused;
    NameFit fit = stored_name_fit(stored_name);
    if (fit == NameFit::kFits) {
      const std::string relative = target_name(prefix_, stored_name);
      const std::size_t hash = std::hash<std::string>{}(stored_name);
      created = tree_.create_file(relative, target);
      // A name stored twice is written twice, the later record last; a name
      // that this system takes for an earlier record's file is not.
      if (created == CreateResult::kTaken && names_written_.contains(hash)) {
        created = tree_.create_file(relative, target, true);
      }
      if (created == CreateResult::kOpened) names_written_.insert(hash);
      if (created == CreateResult::kFailed) {
        whole_ = false;
        report_.failure = tree_.error();
      }
      if (created == CreateResult::kTooLong || created == CreateResult::kTaken) {
        fit = NameFit::kNotHere;
      }
    }
    if (fit == NameFit::kNotHere) report_.not_held.push_back(stored_name);
    if (fit == NameFit::kUnsafe) report_.outside.push_back(stored_name);
    return created == CreateResult::kOpened;
  }

  // The record's data into the file, the checksum taken on the way. A
  // settings file gets this home's path in place of the placeholder; one too
  // large to hold in memory is copied as it is stored; one cut short counts
  // with the bytes that are there.
  Written write_data(const ScannedRecord& record, ArchiveInput& input, File& target) {
    Written data;
    const std::uint64_t length = record.data_available;
    data.size = length;
    if (is_settings_file(record.name) && length <= kMaxSettingsBytes) {
      std::string bytes(static_cast<std::size_t>(length), '\0');
      bytes.resize(input.read(bytes.data(), bytes.size()));
      data.copied = bytes.size() == length;
      data.checksum = checksum_update(data.checksum, bytes.data(), bytes.size());
      const std::string expanded = substitute_on_read(bytes, base_path_);
      data.written = target.write(expanded.data(), expanded.size());
      data.size = expanded.size();
    } else {
      data.copied = copy_data(input, target, length, data.written, data.checksum);
    }
    return data;
  }

  // A file the disk does not hold yet is no file of the profile: the record
  // written after the unpack would outlive it in a power cut, and the next
  // pack would store what is left of it. The file is closed, and where each
  // file is flushed on its own, flushed by a second thread while the next
  // records are read; the tree's sync at the end waits for it.
  void hand_over(File& target, Written& data, std::uint64_t data_position) {
    const bool handed = tree_.finish_file(target, data.written, data.size);
    if (data.written && handed) return;
    // The write's failure (or the close's after it), else the hand-over's.
    report_.failure = data.written ? tree_.error() : target.error();
    data.written = false;
    whole_ = false;
    // A full disk may give the system's words for another fault; what was
    // left to write is about the archive's bytes from this file's data on.
    const long long length = archive_.size();
    if (length > 0 && static_cast<std::uint64_t>(length) > data_position) {
      report_.failure = explain_when_disk_full(report_.failure, base_path_,
                                               static_cast<std::uint64_t>(length) - data_position);
    }
  }

  File& archive_;
  ConfinedTree& tree_;
  const std::string& prefix_;
  const std::string& base_path_;
  const UnpackProgress& progress_;
  UnpackReport& report_;
  bool whole_ = true;
  // The names written so far, by their hashes.
  NameHashes names_written_;
};

UnpackOutcome read_records(File& file, ConfinedTree& tree, const std::string& prefix,
                           const std::string& base_path, const UnpackProgress& progress,
                           UnpackReport& report) {
  RecordUnpacker unpacker(file, tree, prefix, base_path, progress, report);
  const UnpackOutcome outcome = walk_records(
      file, report,
      [&unpacker](const ScannedRecord& record, ArchiveInput& input) {
        return unpacker.take(record, input);
      },
      unpacker.whole());
  // Complete only once every file and directory written is on the disk.
  if ((outcome == UnpackOutcome::kComplete || outcome == UnpackOutcome::kDamaged) && !tree.sync()) {
    // A flush that fails had at least a byte to write.
    report.failure = explain_when_disk_full(tree.error(), base_path, 1);
    return UnpackOutcome::kIncomplete;
  }
  return outcome;
}

}  // namespace

bool stored_name_is_safe(const std::string& stored_name) {
  return stored_name_fit(stored_name) == NameFit::kFits;
}

int path_kind(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return 0;
  std::string probe = path;
  if (probe.size() == 2 && probe[1] == ':') probe += '\\';
  const Listing listing = list_dir(probe, 1);
  if (!listing.ok || listing.entries.empty()) return 0;
  if (listing.entries.front().is_directory()) return 2;
  if (probe.size() == 3 && probe[1] == ':') return 2;
  return 1;
}

UnpackOutcome read_archive(File& file, const std::string& root, const UnpackProgress& progress) {
  const TargetRoot target = split_root(root);
  ConfinedTree tree(target.base, std::string());
  UnpackReport report;
  return read_records(file, tree, target.prefix, parent_path(root), progress, report);
}

int dekompres(const std::string& root, const std::string& archive_path,
              const UnpackProgress& progress, UnpackOutcome* outcome,
              std::vector<std::string>* not_held) {
  UnpackReport report;
  const int result = dekompres(root, archive_path, progress, report);
  if (outcome != nullptr) *outcome = report.outcome;
  if (not_held != nullptr) *not_held = report.not_held;
  return result;
}

int dekompres(const std::string& root, const std::string& archive_path,
              const UnpackProgress& progress, UnpackReport& report) {
  report = UnpackReport{};
  File archive = File::open(archive_path, OpenMode::kRead);
  if (!archive.is_open()) report.failure = archive.error();
  if (archive.is_open()) {
    const TargetRoot target = split_root(root);
    // When the archive directory lies in the profile directory, nothing is
    // written into it: a record could otherwise replace the archive itself.
    ConfinedTree tree(target.base, archive_directory(archive_path));
    report.outcome =
        read_records(archive, tree, target.prefix, parent_path(root), progress, report);
    archive.close();
  }
  return report.outcome == UnpackOutcome::kComplete ? 1 : -1;
}

UnpackOutcome check_archive(const std::string& archive_path, UnpackReport& report) {
  report = UnpackReport{};
  File file = File::open(archive_path, OpenMode::kRead);
  if (!file.is_open()) {
    report.failure = file.error();
    return report.outcome = UnpackOutcome::kCannotOpen;
  }
  // As an unpack reads it, with the data going nowhere.
  File nowhere;
  bool whole = true;
  const auto take = [&](const ScannedRecord& record, ArchiveInput& input) {
    const std::uint64_t data_position = input.position();
    bool written = true;
    std::uint32_t checksum = kChecksumStart;
    if (!copy_data(input, nowhere, record.data_available, written, checksum)) return false;
    if (!record.cut_short && !matches(record.header, checksum)) {
      report.damaged.push_back({record.name, data_position});
    }
    return true;
  };
  return report.outcome = walk_records(file, report, take, whole);
}

UnpackOutcome check_archive(const std::string& archive_path, std::vector<DamagedRecord>& damaged) {
  UnpackReport report;
  const UnpackOutcome outcome = check_archive(archive_path, report);
  damaged = report.damaged;
  return outcome;
}
