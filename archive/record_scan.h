// The one walk over an archive's records that every reader of an archive
// takes (the unpack, the check, the pack's look into the archive it
// replaces): the magic, the tags in steps of four bytes, the trailer, and a
// damaged archive's records found again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_input.h"
#include "archive/format.h"
#include "support/file_io.h"

// What a stored name is on this computer, below one profile directory.
enum class NameFit {
  kFits,
  // Leads outside the profile, or is no relative name at all: never
  // written. The record stays in the archive, like one not held here.
  kUnsafe,
  // A sound name that this system cannot hold here: a name its rules refuse,
  // or a path or component longer than it allows below this profile
  // directory. The record stays in the archive.
  kNotHere,
};

// The fit of a stored name (after stored_text) by its form alone.
NameFit stored_name_fit(const std::string& stored_name);

// A record found in search of the next one names no more than this many
// bytes: a path that long is more than any system holds.
inline constexpr std::uint32_t kMaxSearchedNameLength = 32 * 1024;

struct ScannedRecord {
  RecordHeader header;              // the name as stored
  std::string name;                 // the name as the program uses it (stored_text)
  std::uint64_t start = 0;          // offset of its tag
  std::uint64_t data_position = 0;  // offset of its first data byte
  // The data bytes there are to read: the data length, or fewer when the
  // record is cut short (by the end of the file, or by a record found in
  // what its length claims).
  std::uint64_t data_available = 0;
  bool cut_short = false;
  // Found only by a search byte by byte: whole records may be lost before it.
  bool found_by_search = false;
};

// How the walk ended.
enum class ScanEnd {
  kAtTrailer,     // at the trailer: the archive is whole in its layout
  kCut,           // at the end of the file, without a trailer, or in a record
  kReadError,     // the system failed a read: no word about the archive
  kNotAnArchive,  // no magic (a file shorter than four bytes included)
  kEmpty,         // a file of no bytes at all: a new profile
};

// Where whole records may have been lost: after the record named (or after
// the magic, when `after` is empty).
struct LostPlace {
  std::string after;           // the last record read before the loss, as the program names it
  std::uint64_t position = 0;  // where the damage begins
  // The archive ends there: everything after it is lost. Otherwise a record
  // was found again after it, and records between may be missing.
  bool at_end = false;
};

class RecordScanner {
 public:
  RecordScanner(File& file, std::uint64_t size);

  // The next record, with the input at its first data byte; the caller
  // reads (or skips) up to `data_available` bytes of it, no more, before
  // asking for the next. False at the end, which end() then tells.
  bool next(ScannedRecord& record);
  ArchiveInput& input() { return input_; }

  ScanEnd end() const { return end_; }
  // Every place where records may have been lost, in the archive's order
  // (a cut at the end is the last).
  const std::vector<LostPlace>& lost() const { return lost_; }
  // The records returned so far.
  std::uint64_t records() const { return records_; }

 private:
  bool start();
  // Reads a header at `start`; true when it is sound as far as `strict`
  // asks (every test of a record found again, or only what the layout needs).
  bool read_header_at(std::uint64_t start, ScannedRecord& record, bool strict);
  bool checksum_matches(const ScannedRecord& record);
  // The first record that is plausible in every way, starting at a byte of
  // [from, limit); the input is left at its data.
  bool search(std::uint64_t from, std::uint64_t limit, ScannedRecord& record);
  void note_loss(std::uint64_t position, bool at_end);
  bool name_returned(const std::string& name);
  void accept(const ScannedRecord& record);
  bool finish(ScanEnd end);

  ArchiveInput input_;
  std::uint64_t size_;
  bool started_ = false;
  bool done_ = false;
  ScanEnd end_ = ScanEnd::kCut;
  // Where the caller's data end and the next tag stands.
  std::uint64_t next_tag_ = 0;
  // A record found ahead of its turn (inside a record cut short), returned next.
  bool have_found_ = false;
  ScannedRecord found_;
  // The last record cut short ran to the end of the file.
  bool cut_at_end_ = false;
  std::string last_whole_;
  std::vector<LostPlace> lost_;
  std::uint64_t records_ = 0;
  // The hashes of the names returned, sorted up to `sorted_`: a record found
  // by a search never sets up a name a second time.
  std::vector<std::size_t> names_;
  std::size_t sorted_ = 0;
};
