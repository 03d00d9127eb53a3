// Keeping a session that was never saved, in an archive of its own on the
// stick its marker is on.
#include "main/keep.h"

#include "main/dated_names.h"
#include "main/messages.h"
#include "main/pack.h"
#include "main/session.h"
#include "main/state.h"
#include "main/status.h"
#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"

namespace {

// Packs `folder`, a session the marker names (`name`) that was never saved,
// into an archive of its own beside that archive, under a name no file has.
// The archive's name, empty when the pack failed (the failure shown: the
// session is then the only copy still, and stays where it is).
std::string keep_session_on_stick(const std::string& folder, const std::string& name,
                                  PackReport& report) {
  const LocalTime when = program_hooks().now();
  const std::string kept = take_dated_name(
      [&](int counter) { return recovery_archive_name(name, when, counter); },
      [](const std::string& candidate) {
        // The pack itself never replaces a file that takes the name since.
        return entry_kind(join_path(archive_dir(), candidate)) == EntryKind::kMissing
                   ? NameTry::kTaken
                   : NameTry::kInUse;
      });
  const std::string archive = join_path(archive_dir(), kept.empty() ? name : kept);
  show_status(kActionPack);
  PackOptions options = profile_pack_options();
  options.skip_directory = skipped_directory_in(folder);
  options.replace_existing = false;
  const bool packed = !kept.empty() && kompres(folder, archive, options, report) >= 0;
  flush_progress();
  if (!packed) {
    show_pack_failure(archive, report);
    return std::string();
  }
  // What comes next (the chooser, another verb) shows itself.
  tk::setVisibility(program().ids.status, 0);
  return kept;
}

}  // namespace

bool keep_unsaved_session() {
  const std::string profile = profile_dir();
  if (entry_kind(profile) != EntryKind::kDirectory || !holds_a_file(profile)) return true;
  std::string name;
  if (!unsaved_session_here(name)) return true;

  PackReport report;
  // The unpack would overwrite the only copy of that session.
  const std::string kept = keep_session_on_stick(profile, name, report);
  if (kept.empty()) return false;
  note_kept(report, report.listed);
  show_session_kept(name, kept);
  show_unread_warning(report);
  return true;
}

bool keep_session_moved_aside() {
  std::string name;
  const std::string folder_name = marker_session_moved_aside(name);
  if (folder_name.empty()) return true;
  const std::string folder = join_path(home_dir(), folder_name);
  PackReport report;
  const std::string kept = keep_session_on_stick(folder, name, report);
  if (kept.empty()) return false;
  // Kept once: the marker names no session in this home any more.
  forget_marker();
  // Gone from the home once the stick holds all of it. A folder that holds
  // the archive directory, or files that could not be read, stays, and a
  // burn asks before it wipes it.
  if (report.unread.empty() && !holds_archive_files(folder)) remove_tree(folder);
  move_aside_note(folder_name, std::string());
  show_moved_aside_session_kept(name, kept, folder, entry_kind(folder) == EntryKind::kMissing);
  show_unread_warning(report);
  return true;
}
