// The unpack and pack runs as the user sees them, and their progress call-backs.
#include "main/runs.h"

#include <vector>

#include "archive/reader.h"
#include "main/keep.h"
#include "main/messages.h"
#include "main/session.h"
#include "main/state.h"
#include "main/status.h"
#include "main/swap.h"
#include "support/dir_identity.h"
#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"

namespace {

constexpr char kActionUnpack[] = "Preparing your dinner...";
constexpr std::size_t kCopyBlockSize = 256 * 1024;

enum class ArchiveFound { kNone, kFile, kUnusable };

// Takes over a step's failure; false, for the step to return.
bool failed(const IoError& step, IoError& failure) {
  failure = step;
  return false;
}

// Only a name that is not there at all, not even as a link, is a new
// profile. A link whose target is missing (a stick not mounted yet) or
// anything but a file behind the name would otherwise give an empty
// profile, which the next pack would put in place of the real archive.
ArchiveFound find_archive(const std::string& archive) {
  EntryKind kind = entry_kind(archive);
  if (kind == EntryKind::kMissing) return ArchiveFound::kNone;
  if (kind == EntryKind::kLink) {
    std::string target;
    kind = link_target(archive, target) ? entry_kind(target) : EntryKind::kOther;
  }
  return kind == EntryKind::kFile ? ArchiveFound::kFile : ArchiveFound::kUnusable;
}

// The most names tried for a copy of a damaged archive.
constexpr int kMaxKeptCounter = 1000;

// Copies a damaged archive beside it, under a name never taken, and puts
// the copy on the disk: the next pack replaces the archive itself. The name
// of the copy, or empty, with `failure` saying why, when it could not be
// made whole.
std::string keep_damaged_copy(const std::string& archive_name, IoError& failure) {
  const LocalTime when = program_hooks().now();
  File source = File::open(join_path(archive_dir(), archive_name), OpenMode::kRead);
  if (!source.is_open()) {
    failure = source.error();
    return std::string();
  }
  for (int counter = 1; counter <= kMaxKeptCounter; ++counter) {
    const std::string name = damaged_archive_name(archive_name, when, counter);
    const std::string path = join_path(archive_dir(), name);
    File copy = File::open(path, OpenMode::kCreateNew);
    if (!copy.is_open()) {
      failure = copy.error();
      // A taken name moves on to the next; any other failure would recur.
      if (entry_kind(path) == EntryKind::kMissing) return std::string();
      continue;
    }
    std::vector<unsigned char> block(kCopyBlockSize);
    bool copied = true;
    unsigned long long done = 0;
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
    if (!copy.copy_permissions_of(join_path(archive_dir(), archive_name)) && copy.error()) {
      failure = copy.error();
    }
    if (copied && !copy.sync()) {
      copied = false;
      failure = copy.error();
    }
    if (!copy.close()) {
      copied = false;
      failure = copy.error();
    }
    if (copied) return name;
    // Asked before the part written is removed, which frees its room again.
    const long long size = source.size();
    const unsigned long long left = size > 0 && static_cast<unsigned long long>(size) > done
                                        ? static_cast<unsigned long long>(size) - done
                                        : 1;
    failure = explain_when_disk_full(failure, archive_dir(), left);
    delete_file(path);
    return std::string();
  }
  return std::string();
}

// Unpacks the archive into the profile directory; true when the profile
// directory then holds exactly the archive's files (but for the records
// this computer cannot hold and those leading outside it, named in the
// report's `not_held` and `outside`, and, where
// the user took what a damaged archive still held, the records lost). The
// records whose data did not match their checksum are in the report's
// `damaged`, their files set up as found. The home directory's record then
// names `session`, so that a pack stores this profile only for the marker
// this unpack names. `kept`: the copy of an archive whose records were
// lost. `refused` tells why nothing was set up, `failure` the system's part.
bool unpack_profile(const std::string& archive, UnpackSession& session, UnpackReport& report,
                    std::string& kept, UnpackRefusal& refused, IoError& failure) {
  ProgramState& p = program();
  const ArchiveFound found = find_archive(archive);
  // All 64 bits: an archive of a multiple of 4 GiB is not empty.
  const long long size = found == ArchiveFound::kFile ? file_size64(archive) : -1;
  if (found == ArchiveFound::kUnusable || (found == ArchiveFound::kFile && size < 0)) return false;
  const auto unpack_into = [&](const std::string& root) {
    p.archive_size = size;
    dekompres(root, archive, cb_dekompres, report);
    flush_progress();
    // A damaged archive goes aside after the swap: the note is left to the
    // end of the run, when it is known whether it is still there. One whose
    // layout is damaged stays where it is, and the next pack reads it whole.
    session.every_record_placed(report.outcome == UnpackOutcome::kComplete &&
                                report.not_held.empty() && report.outside.empty() &&
                                report.damaged.empty());
    if (report.outcome == UnpackOutcome::kNotAnArchive) refused = UnpackRefusal::kNotAnArchive;
    if (report.outcome == UnpackOutcome::kReadError) refused = UnpackRefusal::kReadError;
    failure = report.failure;
    if (report.outcome != UnpackOutcome::kDamaged) {
      return report.outcome == UnpackOutcome::kComplete;
    }
    // Records were lost: the user decides whether to start with what is
    // left, and a copy of the archive is kept before anything is put in
    // place, since the next pack replaces it.
    if (!ask_start_damaged(archive, report)) {
      refused = UnpackRefusal::kDeclined;
      return false;
    }
    kept = keep_damaged_copy(p.chosen_name, failure);
    if (kept.empty()) refused = UnpackRefusal::kNotKept;
    return !kept.empty();
  };
  session.every_record_placed(true);
  // A new name over a browser's own profile, one this program never
  // handled: it is that profile, kept where it is, and the next pack
  // stores it under the new name. Nothing else holds it.
  if (found == ArchiveFound::kNone && profile_is_browsers_own()) {
    return session.note_set_up() || failed(session.failure(), failure);
  }
  // Empty or missing: a new profile, nothing to unpack.
  const bool has_records = size > 0;
  // Every way on from here renames a folder (a leftover moved aside, the
  // new profile put in place, the old one moved aside) but a new, empty
  // profile where there is none. Checked before the unpack, so that no time
  // goes into one that cannot be put in place.
  const std::string staging = beside_profile(kStagingName);
  const bool renames_ahead = has_records || entry_kind(profile_dir()) != EntryKind::kMissing ||
                             entry_kind(staging) != EntryKind::kMissing;
  bool rename_loses = false;
  if (renames_ahead && !renames_keep_content(rename_loses, &failure)) {
    if (rename_loses) refused = UnpackRefusal::kRenameLoses;
    return false;
  }
  if (!clear_unpack_leftovers(archive, &failure)) return false;
  bool complete = !has_records || unpack_into(staging);
  // A new profile, or an archive whose every name was refused: an empty
  // one. Where there is no profile directory, none is needed for it.
  if (complete && entry_kind(staging) == EntryKind::kMissing) {
    if (entry_kind(profile_dir()) == EntryKind::kMissing) {
      return session.note_set_up() || failed(session.failure(), failure);
    }
    complete = make_private_directory(staging);
  }
  if (complete) complete = swap_in_profile(archive, session, &failure);
  // Whatever did not go in is a part of the archive's profile, nothing else.
  if (!complete) remove_tree(staging);
  return complete;
}

}  // namespace

int cb_dekompres(const std::string& name, long long position) {
  const long long size = program().archive_size;
  // The reader never passes the archive's length, but the length it took
  // may differ from the one taken here if the file changed in between.
  show_progress(name, position < size ? position : size, size);
  return 0;
}

int cb_kompres(const std::string& name, long index, long count) {
  show_progress(name, index, count);
  return 0;
}

bool unpack_run() {
  ProgramState& p = program();
  show_status(kActionUnpack);
  const std::string archive = join_path(archive_dir(), p.chosen_name);
  UnpackSession session = UnpackSession::start(archive);
  if (!session.has_marker()) show_marker_error(session.failure());
  UnpackReport report;
  std::string kept;
  UnpackRefusal refused = UnpackRefusal::kNone;
  IoError failure;
  bool complete = unpack_profile(archive, session, report, kept, refused, failure);
  // Damaged files were set up as found; the archive goes aside before the
  // marker names its name for the next pack. One kept as a copy already
  // (records lost) stays where it is, for the next pack to read; its
  // damaged files are named all the same.
  if (complete && !report.damaged.empty()) {
    if (kept.empty()) {
      set_damaged_archive_aside(p.chosen_name, report.damaged);
    } else {
      show_damaged_files(report.damaged, kept);
    }
  }
  if (complete) {
    complete = session.note_unpacked(report.not_held.empty() && report.outside.empty());
    if (!complete) failure = session.failure();
  }
  if (!complete) {
    // The user's own No needs no word more.
    if (refused != UnpackRefusal::kDeclined) show_unpack_failure(archive, refused, failure);
    session.abandon();
    return false;
  }
  bool set_up = session.has_marker();
  if (set_up && !session.tie(p.chosen_name)) {
    show_marker_error(session.failure());
    set_up = false;
  }
  show_not_held_warning(report.not_held, report.outside);
  return set_up;
}

PackOptions profile_pack_options() {
  PackOptions options{cb_kompres, nullptr};
  options.skip_directory = profile_skipped_directory();
  return options;
}

PackOutcome pack_run() {
  // Read first: a record that cannot be read is no failure of the pack.
  const long long placed = placed_archive_size();
  std::string name;
  PackReport refusal;
  const Marker marker = read_marker(name, &refusal.failure);
  if (marker == Marker::kAbsent) return PackOutcome::kNothingInUse;
  const std::string archive = join_path(archive_dir(), name);
  // Every failure leaves the marker where it is: the profile directory then
  // holds the only copy of this session, and the next pack tries again.
  if (marker == Marker::kRefused) {
    show_pack_failure(archive, refusal);
    return PackOutcome::kNotSaved;
  }
  // But for a profile that another unpack put in place of this session's
  // (another stick's, or a home where the session never was): that profile
  // must never replace this archive, now or at any later pack, so the
  // marker goes. The session itself, if it was here, was moved aside by
  // that unpack.
  const bool here = marker_session_is_here();
  if (!here) {
    forget_marker();
    show_foreign_profile(archive);
    return PackOutcome::kNotSaved;
  }
  show_status(kActionPack);
  PackReport report;
  PackOptions options = profile_pack_options();
  options.placed_archive_size = placed;
  const std::optional<ProfileFingerprint> stored = profile_fingerprint();
  const int packed = kompres(profile_dir(), archive, options, report);
  flush_progress();
  if (packed < 0) {
    show_pack_failure(archive, report);
    return PackOutcome::kNotSaved;
  }
  note_pack_saved(archive, report, stored);
  show_unread_warning(report);
  return PackOutcome::kSaved;
}
