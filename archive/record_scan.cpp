// The walk over an archive's records, shared by every reader of an archive.
// A whole archive is read as the format has it: the magic, then tags in
// steps of four bytes, a record at each "file", the end at "abis". Four
// bytes out of place are stepped over as ever. Anything else the writer
// never leaves (a record's header that makes no sense, an end without the
// trailer, data running past the end) is a fault: the walk then searches
// byte by byte for the next record that is plausible in every way, so that
// a damaged archive still gives back every record it holds whole.
#include "archive/record_scan.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "archive/checksum.h"
#include "archive/name_rules.h"
#include "support/code_page.h"
#include "support/text.h"

namespace {

constexpr std::size_t kSearchBlockSize = 64 * 1024;
constexpr std::size_t kChecksumBlockSize = 64 * 1024;

std::size_t name_hash(const std::string& name) { return std::hash<std::string>{}(name); }

}  // namespace

NameFit stored_name_fit(const std::string& stored_name) {
  // A slash separates components as a backslash does.
  const auto separates = [](char c) { return c == '/' || c == '\\'; };
  if (stored_name.empty() || separates(stored_name.front())) return NameFit::kUnsafe;
  // The system ends a path at a NUL byte: the file written would be another
  // one than the one stored, possibly one that a later record also writes.
  if (stored_name.find('\0') != std::string::npos) return NameFit::kUnsafe;
  NameFit fit = NameFit::kFits;
  // One string for every component: its room is taken once per name.
  std::string component;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < stored_name.size() && !separates(stored_name[end])) ++end;
    const std::size_t length = end - start;
    if (length == 0 || (stored_name[start] == '.' &&
                        (length == 1 || (length == 2 && stored_name[start + 1] == '.')))) {
      return NameFit::kUnsafe;
    }
    // A name another system made, which this one would refuse or change.
    component.assign(stored_name, start, length);
    if (!system_keeps_component(component)) fit = NameFit::kNotHere;
    if (end == stored_name.size()) return fit;
    start = end + 1;
  }
}

RecordScanner::RecordScanner(File& file, std::uint64_t size) : input_(file, size), size_(size) {}

bool RecordScanner::finish(ScanEnd end) {
  done_ = true;
  end_ = input_.failed() ? ScanEnd::kReadError : end;
  return false;
}

bool RecordScanner::start() {
  started_ = true;
  if (size_ == 0) return finish(ScanEnd::kEmpty);
  unsigned char tag[kTagSize];
  if (input_.read(tag, kTagSize) != kTagSize || !tag_is(tag, kMagic)) {
    return finish(ScanEnd::kNotAnArchive);
  }
  next_tag_ = input_.position();
  return true;
}

void RecordScanner::note_loss(std::uint64_t position, bool at_end) {
  lost_.push_back({last_whole_, position, at_end});
}

bool RecordScanner::name_returned(const std::string& name) {
  if (sorted_ < names_.size()) {
    std::sort(names_.begin(), names_.end());
    sorted_ = names_.size();
  }
  return std::binary_search(names_.begin(), names_.end(), name_hash(name));
}

bool RecordScanner::checksum_matches(const ScannedRecord& record) {
  if (record.header.checksum == kNoChecksum) return true;
  std::uint32_t checksum = kChecksumStart;
  std::uint64_t left = record.header.data_length;
  unsigned char block[kChecksumBlockSize];
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof block));
    const std::size_t got = input_.read(block, want);
    if (got != want) return false;
    checksum = checksum_update(checksum, block, got);
    left -= got;
  }
  return checksum == record.header.checksum;
}

bool RecordScanner::read_header_at(std::uint64_t start, ScannedRecord& record, bool strict) {
  if (!input_.seek(start + kTagSize)) return false;
  std::uint32_t name_length = 0;
  if (!input_.read_u32(name_length) || name_length > input_.remaining()) return false;
  if (strict && name_length > kMaxSearchedNameLength) return false;
  record.header.name.resize(name_length);
  if (input_.read(record.header.name.data(), name_length) != name_length) return false;
  unsigned char after_name[kAfterNameSize];
  if (input_.read(after_name, kAfterNameSize) != kAfterNameSize) return false;
  // The writer always puts the data tag there; a header without it is not
  // one the writer wrote.
  if (!tag_is(after_name + kDataLengthSize + kChecksumSize, kTagData)) return false;
  record.header.data_length = get_u32le(after_name);
  record.header.checksum = get_u32le(after_name + kDataLengthSize);
  record.name = stored_text(record.header.name);
  record.start = start;
  record.data_position = input_.position();
  record.data_available = record.header.data_length;
  record.cut_short = false;
  record.found_by_search = false;
  if (!strict) return true;
  if (record.header.data_length > input_.remaining()) return false;
  if (stored_name_fit(record.name) == NameFit::kUnsafe || name_returned(record.name)) return false;
  if (!checksum_matches(record)) return false;
  return input_.seek(record.data_position);
}

bool RecordScanner::search(std::uint64_t from, std::uint64_t limit, ScannedRecord& record) {
  std::vector<unsigned char> block(kSearchBlockSize);
  std::uint64_t at = from;
  while (at < limit && !input_.failed()) {
    if (!input_.seek(at)) return false;
    const std::size_t got = input_.read(block.data(), block.size());
    if (got < kTagSize) return false;
    for (std::size_t i = 0; i + kTagSize <= got && at + i < limit; ++i) {
      if (block[i] != static_cast<unsigned char>(kTagFile[0]) || !tag_is(&block[i], kTagFile)) {
        continue;
      }
      if (read_header_at(at + i, record, true)) {
        record.found_by_search = true;
        return true;
      }
      if (input_.failed()) return false;
    }
    // The last bytes of a block may start a tag that the next one completes.
    at += got - (kTagSize - 1);
  }
  return false;
}

void RecordScanner::accept(const ScannedRecord& record) {
  ++records_;
  names_.push_back(name_hash(record.name));
  if (!record.cut_short) last_whole_ = record.name;
  next_tag_ = record.data_position + record.data_available;
}

bool RecordScanner::next(ScannedRecord& record) {
  if (done_) return false;
  if (!started_ && !start()) return false;
  if (have_found_) {
    have_found_ = false;
    record = found_;
    accept(record);
    return input_.seek(record.data_position) || finish(ScanEnd::kReadError);
  }
  if (cut_at_end_) return finish(ScanEnd::kCut);
  if (!input_.seek(next_tag_)) return finish(ScanEnd::kReadError);

  // Tags in steps of four bytes; a record reached after bytes out of place
  // must hold up as one found by a search would.
  const std::uint64_t run_start = next_tag_;
  bool skipped = false;
  std::uint64_t fault = run_start;
  std::uint64_t limit = size_;
  bool trailer_behind = false;
  for (;;) {
    const std::uint64_t at = input_.position();
    unsigned char tag[kTagSize];
    if (input_.read(tag, kTagSize) != kTagSize) {
      if (input_.failed()) return finish(ScanEnd::kReadError);
      // The writer always ends with the trailer: an archive without it has
      // lost its end, and with it perhaps records.
      break;
    }
    if (tag_is(tag, kTrailer)) {
      if (!skipped) return finish(ScanEnd::kAtTrailer);
      // Met in steps over bytes out of place, it may stand in a record's
      // data, or the steps may have passed over records.
      limit = at;
      trailer_behind = true;
      break;
    }
    if (tag_is(tag, kTagFile)) {
      if (read_header_at(at, record, skipped)) {
        // Steps of four that passed over records (bytes out of place of a
        // length not a multiple of four) meet a later record by chance:
        // the records in between are found again byte by byte.
        if (skipped && search(run_start, at, found_)) {
          note_loss(run_start, false);
          record = found_;
          accept(record);
          return true;
        }
        if (input_.failed()) return finish(ScanEnd::kReadError);
        if (skipped && !input_.seek(record.data_position)) return finish(ScanEnd::kReadError);
        if (record.header.data_length > input_.remaining()) {
          // Data running past the end: the record is cut short, at the next
          // record found in what its length claims, or at the end.
          record.cut_short = true;
          record.data_available = input_.remaining();
          const std::uint64_t data_position = record.data_position;
          // Its name is set up, if cut short: no record found in its data
          // sets it up a second time.
          names_.push_back(name_hash(record.name));
          if (search(data_position, size_, found_)) {
            record.data_available = found_.start - data_position;
            have_found_ = true;
          } else {
            if (input_.failed()) return finish(ScanEnd::kReadError);
            cut_at_end_ = true;
          }
          note_loss(data_position, cut_at_end_);
          if (!input_.seek(data_position)) return finish(ScanEnd::kReadError);
        }
        accept(record);
        return true;
      }
      if (input_.failed()) return finish(ScanEnd::kReadError);
      if (!skipped) fault = at + 1;
      break;
    }
    skipped = true;
  }
  if (search(fault, limit, record)) {
    note_loss(run_start, false);
    accept(record);
    return true;
  }
  if (input_.failed()) return finish(ScanEnd::kReadError);
  if (trailer_behind) return finish(ScanEnd::kAtTrailer);
  note_loss(run_start, true);
  return finish(ScanEnd::kCut);
}
