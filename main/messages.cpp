// The runs' messages, their texts and the lists of names they show.
#include "main/messages.h"

#include <algorithm>

#include "main/profile_record.h"
#include "main/session.h"
#include "main/state.h"
#include "support/display_path.h"
#include "support/file_io.h"
#include "support/text.h"
#include "toolkit/toolkit.h"

namespace {

// Why an unpack changed nothing in a home whose file system loses a renamed
// folder's content (some FAT drivers do): the swap would lose the profile.
constexpr char kRenameLosesReason[] =
    "The file system there loses the content of a folder that is renamed, so the profile cannot "
    "be set up there safely. Nothing in the home directory has been changed.";

// Why a pack leaves the archive alone when the profile in the home directory
// is not the one the marker's unpack set up.
constexpr char kForeignProfileReason[] =
    "The profile there now was not set up from this profile file: another profile has been set "
    "up in its place since. The profile file has not been changed.";

// The text of a failed pack, up to the archive's path.
std::string pack_failure_text(const std::string& archive) {
  // Both show_pack_failure and show_foreign_profile start from this text and add their own reason
  // after a blank line.
  return "Failed to save profile.\n\nProfile dir = " + display_path(home_dir()) +
         "\nProfile file = " + display_path(archive);
}

// A whole list as a warning shows it: the first names, then a count.
std::string all_named(const std::vector<std::string>& names) {
  // Only the first kMaxNamedInWarning (10) names are copied, and named_list counts the rest. For
  // example, 13 names show 10 lines and then "and 3 more". An empty list gives an empty string.
  const std::size_t count = names.size();
  const std::vector<std::string> first(
      names.begin(),
      names.begin() + static_cast<std::ptrdiff_t>(std::min(count, kMaxNamedInWarning)));
  return named_list(first, count);
}

}  // namespace

std::string named_list(const std::vector<std::string>& first, std::size_t count) {
  std::string text;
  // Each name is preceded by a line feed, so a non-empty result always starts with one.
  // ask_wipe_unheld strips it with substr(1).
  for (const std::string& name : first) text += "\n" + name;
  // The tail is added only when `count` exceeds the names shown. For example, 10 names with a
  // count of 12 end in "and 2 more". When the count is no larger than the names given, there is no
  // tail.
  if (count > first.size()) text += "\nand " + std::to_string(count - first.size()) + " more";
  return text;
}

namespace {

// The program's own small files, by their paths: something else in the
// place of one (a folder, a named pipe) fails every start, and the system's
// words for it never name the file.
std::string in_the_way() {
  // These are the record in the home directory and the marker and session file in the archive
  // directory. Any of them being something other than a file is reported on every error box,
  // through show_error.
  const std::string places[] = {join_path(home_dir(), kProfileRecordName),
                                join_path(archive_dir(), kMarkerName),
                                join_path(archive_dir(), kSessionName)};
  std::string text;
  for (const std::string& place : places) {
    const EntryKind kind = entry_kind(place);
    // A missing entry, a plain file or a link passes. Only a folder or another kind of entry (a
    // pipe or device) is named.
    if (kind == EntryKind::kMissing || kind == EntryKind::kFile || kind == EntryKind::kLink) {
      continue;
    }
    // Each paragraph starts with a blank line, so the result can be appended directly after the
    // error's own text.
    text += "\n\n" + display_path(place) + " is in the way: " +
            (kind == EntryKind::kDirectory ? "a folder" : "a named pipe or a device") +
            " stands where ilhome keeps a file of its own. Move it away and start again.";
  }
  return text;
}

}  // namespace

void show_error(const std::string& text, const IoError& failure) {
  // The system's words form the last paragraph only when the failure gives a reason. Otherwise the
  // box ends with the text, or with any in_the_way paragraphs.
  const std::string reason = failure.reason();
  tk::messageBox(text + in_the_way() + (reason.empty() ? std::string() : "\n\n" + reason), "Error",
                 0);
}

void show_marker_error(const IoError& failure) {
  show_error(
      "Cannot write to " + display_path(archive_dir()) + "\n\nIlvar settings will not be saved.",
      failure);
}

void show_unpack_failure(const std::string& archive, UnpackRefusal refused,
                         const IoError& failure) {
  std::string reason;
  // kNone and kDeclined add no paragraph of their own. Only the system's reason, if any, follows
  // the paths.
  switch (refused) {
    case UnpackRefusal::kRenameLoses:
      reason = kRenameLosesReason;
      break;
    case UnpackRefusal::kNotAnArchive:
      reason = display_path(archive) + " is not a profile archive. Nothing has been changed.";
      break;
    case UnpackRefusal::kReadError:
      reason = "The profile file could not be read. Nothing has been changed.";
      break;
    case UnpackRefusal::kNotKept:
      reason = "The profile file is damaged, and no copy of it could be kept in " +
               display_path(archive_dir()) + ", so nothing has been set up.";
      break;
    case UnpackRefusal::kNone:
    case UnpackRefusal::kDeclined:
      break;
  }
  show_error("Failed to set up profile.\n\nProfile dir = " + display_path(home_dir()) +
                 "\nProfile file = " + display_path(archive) +
                 (reason.empty() ? std::string() : "\n\n" + reason),
             failure);
}

bool ask_start_damaged(const std::string& archive, const UnpackReport& report) {
  // Names are stored with '/' separators and shown with backslashes, so "a/b" appears as "a\b".
  const auto shown = [](const std::string& stored_name) {
    return replace_all(stored_name, "/", "\\");
  };
  const std::size_t whole = report.whole_records;
  std::string text = "The archive " + display_path(archive) + " is damaged: ";
  // With no whole record, the opening already says everything was lost. The lost places below are
  // then skipped, because none has a file read before it.
  if (whole == 0) {
    text += "none of its files could be read";
  } else {
    text += std::to_string(whole) + " of its files could be read";
  }
  // Each place where records were lost, by the last file read whole before it.
  if (whole > 0) {
    for (const LostPlace& place : report.lost) {
      // An empty `after` means the loss came before the first record read whole.
      const std::string after =
          place.after.empty() ? std::string("at its beginning") : "after " + shown(place.after);
      // For at_end, the rest of the archive is gone. For example, after "a/b" the text reads ",
      // the files after a\b are lost". Otherwise records may be missing in between: ", files may
      // be missing after a\b".
      text += place.at_end ? ", the files " : ", files may be missing ";
      text += after;
      if (place.at_end) text += " are lost";
    }
  }
  text += ".";
  for (const std::string& name : report.cut_short) {
    text += " ";
    text += shown(name);
    text += " is cut short and is set up with the bytes that are there.";
  }
  // Cut-short files are set up too, so they count. With 0 whole records and 1 cut short, the
  // question is "Start with the 1 file?". Only a total of zero asks about an empty profile.
  const std::size_t files = whole + report.cut_short.size();
  if (files == 0) {
    text += " Start with an empty profile?";
  } else {
    text += " Start with the ";
    text += std::to_string(files);
    text += files == 1 ? " file?" : " files?";
  }
  // MB_DEFBUTTON2_ makes No the default button. Anything but IDYES_, including a closed box,
  // counts as No.
  return tk::messageBox(text, "Warning", tk::MB_YESNO_ | tk::MB_DEFBUTTON2_) == tk::IDYES_;
}

void show_pack_failure(const std::string& archive, const PackReport& report) {
  // No retry on the same stick can help: the user must make room elsewhere
  // or make the profile smaller; the system's "too large" would say it twice.
  if (report.too_large) {
    // An empty IoError keeps the system's own "too large" message out, so kTooLargeReason is the
    // last paragraph.
    show_error(pack_failure_text(archive) + "\n\n" + kTooLargeReason, IoError());
    return;
  }
  show_error(pack_failure_text(archive), report.failure);
}

void show_foreign_profile(const std::string& archive) {
  // This calls messageBox directly instead of show_error. No in_the_way check and no system reason
  // appear here.
  tk::messageBox(pack_failure_text(archive) + "\n\n" + kForeignProfileReason, "Error", 0);
}

void show_unread_warning(const PackReport& report) {
  // No box is shown when every file was read.
  if (report.unread.empty()) return;
  tk::messageBox("Some files of the profile could not be read and were not saved:\n" +
                     all_named(report.unread) +
                     "\n\nWhere the profile file held an earlier copy of one of these files, "
                     "that copy was kept.",
                 "Warning", 0);
}

// Records whose names this computer cannot hold (another system's rules, a
// path too long under this home), and those whose names lead outside the
// profile folder, are not lost: the next pack keeps them.
void show_not_held_warning(const std::vector<std::string>& names,
                           const std::vector<std::string>& outside) {
  // Either list may be empty on its own. The blank line between the two paragraphs is added only
  // when both have names.
  if (names.empty() && outside.empty()) return;
  std::string text;
  if (!names.empty()) {
    text += "Some files of the profile cannot be put on this computer:\n" + all_named(names);
  }
  if (!outside.empty()) {
    if (!text.empty()) text += "\n\n";
    text +=
        "Some files of the profile have names that lead outside the profile folder, and "
        "were not put on this computer:\n" +
        all_named(outside);
  }
  tk::messageBox(text +
                     "\n\nThey stay in the profile file and are kept when the profile is "
                     "saved again.",
                 "Warning", 0);
}

void show_empty_argument(bool home_empty) {
  // `home_empty` picks which of the two launcher arguments the message names.
  tk::messageBox(std::string("Failed to start: the argument ") +
                     (home_empty ? "HOME_DIR (the home directory)"
                                 : "ARCHIVE_DIR (the directory of the profile files)") +
                     " is empty.\n\nNothing has been changed.",
                 "Error", 0);
}

void show_archive_dir_is_profile() {
  tk::messageBox("Cannot keep the profile files in " + display_path(archive_dir()) +
                     ": it is the profile directory " + display_path(profile_dir()) +
                     ".\n\nChoose a directory outside it for the profile files.",
                 "Error", 0);
}

void show_archive_dir_in_own_folder(const std::string& holder) {
  tk::messageBox("Cannot unpack with the profile files in " + display_path(archive_dir()) +
                     ": it lies inside " + display_path(holder) +
                     ", which an unpack replaces or removes.\n\nMove " +
                     display_path(archive_dir()) + " out of " + display_path(holder) +
                     " and start again with its new place.",
                 "Error", 0);
}

void show_lock_not_a_file(const std::string& directory, const std::string& lock) {
  tk::messageBox("Cannot lock " + display_path(directory) + ": " + display_path(lock) +
                     " is not a file.\n\nRemove " + display_path(lock) +
                     ", so that the lock file can be made there, and start again.",
                 "Error", 0);
}

void show_directory_busy(const std::string& directory) {
  tk::messageBox("Another ilhome is still working on " + display_path(directory) +
                     ".\n\nTry again when it has finished.",
                 "Error", 0);
}

void show_session_kept(const std::string& name, const std::string& kept) {
  tk::messageBox("The last session with " + name + " was never saved.\n\nIt has been kept as " +
                     kept + " in " + display_path(archive_dir()) + ".",
                 "Warning", 0);
}

void show_moved_aside_session_kept(const std::string& name, const std::string& kept,
                                   const std::string& folder, bool folder_removed) {
  tk::messageBox(
      "The last session with " + name +
          " was never saved, and the profile of another stick took its place in " +
          display_path(home_dir()) + ".\n\nIt has been kept as " + kept + " in " +
          display_path(archive_dir()) +
          (folder_removed ? ", and its folder " + display_path(folder) +
                                " has been removed from this computer."
                          : ". Its folder " + display_path(folder) + " stays on this computer."),
      "Warning", 0);
}

void show_moved_aside(const std::string& moved_to, bool goes_home) {
  tk::messageBox(
      "The profile in " + display_path(profile_dir()) +
          " was not saved by any pack, so it was not replaced.\n\nIt has been moved to " +
          display_path(moved_to) +
          (goes_home ? ". The next start with the stick it came from keeps it there as a profile "
                       "file of its own; until then a burn asks before it wipes it."
                     : ". It stays on this computer, and a burn asks before it wipes it."),
      "Warning", 0);
}

void show_damaged_files(const std::vector<DamagedRecord>& damaged, const std::string& kept) {
  std::string text =
      "Some files of the profile were damaged in the profile file and have been set up as "
      "they were found:\n";
  std::vector<std::string> first;
  // Only the record names are taken, at most kMaxNamedInWarning of them. The full damaged.size()
  // is passed as the count, so the rest are counted rather than named.
  for (std::size_t i = 0; i < damaged.size() && i < kMaxNamedInWarning; ++i) {
    first.push_back(damaged[i].name);
  }
  text += named_list(first, damaged.size());
  // An empty `kept` means the damaged archive could not be kept aside. The message then warns that
  // the next save replaces it.
  if (kept.empty()) {
    text += "\n\nThe damaged profile file could not be kept aside: the next save replaces it.";
  } else {
    text += "\n\nThe damaged profile file has been kept as " + kept + " in " +
            display_path(archive_dir()) + ".";
  }
  tk::messageBox(text, "Warning", 0);
}

bool ask_wipe_unheld(bool profile_at_stake, const std::vector<std::string>& folders) {
  std::string question;
  // With no folders, `profile_at_stake` is not consulted, and the question is about the unsaved
  // session alone.
  if (folders.empty()) {
    // A session that was never saved alone keeps the question it always had.
    question =
        "The last session was not saved: some of its files may exist nowhere but here.\n\n"
        "Wipe it anyway?";
  } else {
    std::vector<std::string> named;
    // The profile is named first and counts toward the cap of ten. For example, a profile at stake
    // with 12 folders names the profile and 9 folders, with a count of 13, and ends "and 4 more".
    if (profile_at_stake) {
      named.push_back(display_path(profile_dir()) + " (the profile: not saved by any pack)");
    }
    for (const std::string& folder : folders) {
      if (named.size() < kMaxNamedInWarning) named.push_back(display_path(folder));
    }
    const std::size_t count = folders.size() + (profile_at_stake ? 1 : 0);
    // The question already ends its line with ":\n", so the line feed that named_list puts first
    // is dropped. Here `named` is never empty, because `folders` has at least one entry.
    question = "Wiping the home directory would destroy these, which no profile file holds:\n" +
               named_list(named, count).substr(1) + "\n\nWipe them anyway?" +
               (profile_at_stake
                    ? "\n\nNo leaves every file as it is, and keeps the folders moved aside for "
                      "good: no burn will wipe them or ask about them again."
                    : "\n\nNo keeps the folders moved aside for good, as they are: no burn will "
                      "wipe them or ask about them again. Everything else is wiped.");
  }
  return tk::messageBox(question, "Warning", tk::MB_YESNO_ | tk::MB_DEFBUTTON2_) == tk::IDYES_;
}

void show_not_wiped(const std::vector<std::string>& first, std::size_t count) {
  tk::messageBox("These files and folders could not be wiped and still hold their data:\n" +
                     named_list(first, count),
                 "Warning", 0);
}

void show_burn_refused(const std::string& home, BurnRefusal why) {
  // Each refusal replaces this with its own reason.
  const char* reason = "";
  switch (why) {
    case BurnRefusal::kVolumeRoot:
      reason = "it is the root of a drive or network share.";
      break;
    case BurnRefusal::kUserHome:
      reason = "it is the user's own home directory, or a directory above it.";
      break;
    case BurnRefusal::kHoldsProgram:
      reason = "it holds this program.";
      break;
    case BurnRefusal::kUnlisted:
      reason = "it cannot be listed.";
      break;
    case BurnRefusal::kNoBrowserProfile:
      reason =
          "it holds files or folders, but no browser profile (no profile folder and no "
          "ilhome.state).";
      break;
    case BurnRefusal::kNone:
      // kNone is not a refusal, so no box is shown.
      return;
  }
  // The refusal box is the same for every reason, and only the sentence after the colon changes.
  tk::messageBox(
      "Cannot wipe " + display_path(home) + ": " + reason + "\n\nNothing has been wiped.", "Error",
      0);
}

void show_remembered_choice() {
  // The remembered choice lives in the archive directory as 'default.ilhome'. Renaming or deleting
  // that file is how the user gets the chooser back.
  tk::messageBox(
      "Your selected profile file will be named 'default'. If you want to use another "
      "profile next time, please rename or delete the file 'default.ilhome' on " +
          display_path(archive_dir()) + ".",
      "Warning", 0);
}
