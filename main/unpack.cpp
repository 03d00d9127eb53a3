// The unpack run, step by step: find the archive, check that renames keep a
// folder's content, clear what an earlier unpack left, unpack into a staging
// folder, swap it in for the old profile, set a damaged archive aside, and
// tie the session to the profile.
#include "main/unpack.h"

#include "archive/reader.h"
#include "main/damage.h"
#include "main/messages.h"
#include "main/session.h"
#include "main/state.h"
#include "main/status.h"
#include "main/swap.h"
#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"

namespace {

constexpr char kActionUnpack[] = "Preparing your dinner...";

enum class ArchiveFound { kNone, kFile, kUnusable };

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

// What setting up the profile came to.
struct SetUp {
  // The profile directory holds exactly the archive's files (but for the
  // records this computer cannot hold and those leading outside it, named
  // in the report, and, where the user took what a damaged archive still
  // held, the records lost). Damaged records' files are set up as found.
  bool complete = false;
  UnpackReport report;
  // The copy of an archive whose records were lost, made before anything
  // was put in place.
  std::string kept;
  // Why nothing was set up, where it is more than the system's reason.
  UnpackRefusal refused = UnpackRefusal::kNone;
  // The system's part of it.
  IoError failure;
  // Takes over a step's failure; false, for the step to return.
  bool failed(const IoError& step) {
    failure = step;
    return false;
  }
};

// Unpacks the archive into the staging folder. Where records were lost,
// the user decides whether to start with what is left, and a copy of the
// archive is kept before anything is put in place, since the next pack
// replaces it.
void unpack_to_staging(const std::string& archive, long long size, const std::string& staging,
                       UnpackSession& session, SetUp& result) {
  program().archive_size = size;
  UnpackReport& report = result.report;
  dekompres(staging, archive, cb_dekompres, report);
  flush_progress();
  // A damaged archive goes aside after the swap: the note is left to the
  // end of the run, when it is known whether it is still there. One whose
  // layout is damaged stays where it is, and the next pack reads it whole.
  session.every_record_placed(report.outcome == UnpackOutcome::kComplete &&
                              report.not_held.empty() && report.outside.empty() &&
                              report.damaged.empty());
  result.failure = report.failure;
  switch (report.outcome) {
    case UnpackOutcome::kComplete:
      result.complete = true;
      return;
    case UnpackOutcome::kNotAnArchive:
      result.refused = UnpackRefusal::kNotAnArchive;
      return;
    case UnpackOutcome::kReadError:
      result.refused = UnpackRefusal::kReadError;
      return;
    case UnpackOutcome::kIncomplete:
    case UnpackOutcome::kCannotOpen:
      return;
    case UnpackOutcome::kDamaged:
      break;
  }
  if (!ask_start_damaged(archive, report)) {
    result.refused = UnpackRefusal::kDeclined;
    return;
  }
  result.kept = keep_damaged_copy(program().chosen_name, result.failure);
  if (result.kept.empty()) result.refused = UnpackRefusal::kNotKept;
  result.complete = !result.kept.empty();
}

// Sets up the archive's profile in the profile directory; the home's record
// then names `session`, so that a pack stores this profile only for the
// marker this unpack names.
SetUp set_up_profile(const std::string& archive, UnpackSession& session) {
  SetUp result;
  session.every_record_placed(true);

  // 1. Find the archive: a file, or no such name (a new profile).
  const ArchiveFound found = find_archive(archive);
  // All 64 bits: an archive of a multiple of 4 GiB is not empty.
  const long long size = found == ArchiveFound::kFile ? file_size64(archive) : -1;
  if (found == ArchiveFound::kUnusable || (found == ArchiveFound::kFile && size < 0)) {
    return result;
  }
  // A new name over a browser's own profile, one this program never
  // handled: it is that profile, kept where it is, and the next pack
  // stores it under the new name. Nothing else holds it.
  if (found == ArchiveFound::kNone && profile_is_browsers_own()) {
    result.complete = session.note_set_up() || result.failed(session.failure());
    return result;
  }
  // Empty or missing: a new profile, nothing to unpack.
  const bool has_records = size > 0;

  // 2. Check renames: every way on from here renames a folder (a leftover
  // moved aside, the new profile put in place, the old one moved aside) but
  // a new, empty profile where there is none. Checked before the unpack, so
  // that no time goes into one that cannot be put in place.
  const std::string staging = beside_profile(kStagingName);
  const bool renames_ahead = has_records || entry_kind(profile_dir()) != EntryKind::kMissing ||
                             entry_kind(staging) != EntryKind::kMissing;
  bool rename_loses = false;
  if (renames_ahead && !renames_keep_content(rename_loses, &result.failure)) {
    if (rename_loses) result.refused = UnpackRefusal::kRenameLoses;
    return result;
  }

  // 3. Clear what an earlier unpack left.
  if (!clear_unpack_leftovers(archive, &result.failure)) return result;

  // 4. Unpack into the staging folder.
  if (has_records) {
    unpack_to_staging(archive, size, staging, session, result);
  } else {
    result.complete = true;
  }
  // A new profile, or an archive whose every name was refused: an empty
  // one. Where there is no profile directory, none is needed for it.
  if (result.complete && entry_kind(staging) == EntryKind::kMissing) {
    if (entry_kind(profile_dir()) == EntryKind::kMissing) {
      result.complete = session.note_set_up() || result.failed(session.failure());
      return result;
    }
    result.complete = make_private_directory(staging);
  }

  // 5. Swap it in for the old profile.
  if (result.complete) result.complete = swap_in_profile(archive, session, &result.failure);
  // Whatever did not go in is a part of the archive's profile, nothing else.
  if (!result.complete) remove_tree(staging);
  return result;
}

// 6. Set a damaged archive aside: damaged files were set up as found, and
// the archive goes aside before the marker names its name for the next
// pack. One kept as a copy already (records lost) stays where it is, for
// the next pack to read; its damaged files are named all the same.
void set_damage_aside(const SetUp& set_up) {
  if (set_up.report.damaged.empty()) return;
  if (set_up.kept.empty()) {
    set_damaged_archive_aside(program().chosen_name, set_up.report.damaged);
  } else {
    show_damaged_files(set_up.report.damaged, set_up.kept);
  }
}

}  // namespace

int cb_dekompres(const std::string& name, long long position) {
  const long long size = program().archive_size;
  // The reader never passes the archive's length, but the length it took
  // may differ from the one taken here if the file changed in between.
  show_progress(name, position < size ? position : size, size);
  return 0;
}

bool unpack_run() {
  show_status(kActionUnpack);
  const std::string archive = join_path(archive_dir(), program().chosen_name);
  UnpackSession session = UnpackSession::start(archive);
  if (!session.has_marker()) show_marker_error(session.failure());

  SetUp set_up = set_up_profile(archive, session);
  if (set_up.complete) set_damage_aside(set_up);
  const UnpackReport& report = set_up.report;
  const bool all_held = report.not_held.empty() && report.outside.empty();
  // 7. Tie the session: the record names it, then the marker the archive.
  if (set_up.complete) {
    set_up.complete = session.note_unpacked(all_held) || set_up.failed(session.failure());
  }
  if (!set_up.complete) {
    // The user's own No needs no word more.
    if (set_up.refused != UnpackRefusal::kDeclined)
      show_unpack_failure(archive, set_up.refused, set_up.failure);
    session.abandon();
    return false;
  }
  bool tied = session.has_marker();
  if (tied && !session.tie(program().chosen_name)) {
    show_marker_error(session.failure());
    tied = false;
  }
  show_not_held_warning(report.not_held, report.outside);
  return tied;
}
