// What the runs tell the user: the "Error" boxes of a failed unpack or pack
// and the "Warning" boxes that name the files concerned.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "archive/writer.h"

// A warning names this many files at most; the rest are counted.
inline constexpr std::size_t kMaxNamedInWarning = 10;
// The first names, each on a line of its own after a line feed, then how
// many more of `count` there are.
std::string named_list(const std::vector<std::string>& first, std::size_t count);

// The text first, then, as a last paragraph, the system's own words for the
// failure behind it (a full disk, no permission), where there was one.
void show_error(const std::string& text, const IoError& failure);
// The marker cannot be written: no pack will save this session.
void show_marker_error(const IoError& failure);
// Why an unpack set nothing up, where it is more than the system's reason.
enum class UnpackRefusal {
  kNone,
  kRenameLoses,   // the home's file system loses a renamed folder's content
  kNotAnArchive,  // the chosen file is no profile archive
  kReadError,     // the system failed to read the archive
  kDeclined,      // records were lost, and the user did not start with the rest
  kNotKept,       // records were lost, and no copy of the archive could be kept
};
void show_unpack_failure(const std::string& archive, UnpackRefusal refused, const IoError& failure);
// Records of the archive were lost (cut short, found again only by a
// search): asks whether to start with the files that could be read, No
// being the default. True for Yes.
bool ask_start_damaged(const std::string& archive, const UnpackReport& report);
// The last paragraph of a failed pack's message when the archive's file
// system cannot hold a file of the archive's size.
inline constexpr char kTooLargeReason[] = "The stick's file system cannot hold a file that large.";
// The report's failure, where it has one, gives the last paragraph.
void show_pack_failure(const std::string& archive, const PackReport& report);
// The profile there now is not the one the marker's unpack set up.
void show_foreign_profile(const std::string& archive);
// Warns about the files the pack could not read, if any.
void show_unread_warning(const PackReport& report);
// Warns about the records an unpack could not put on this computer, if any.
void show_not_held_warning(const std::vector<std::string>& names,
                           const std::vector<std::string>& outside);

// A launcher passed an empty or blank HOME_DIR (`home_empty`) or ARCHIVE_DIR.
void show_empty_argument(bool home_empty);
// The archive directory is the profile directory, or one the unpack clears.
void show_archive_dir_is_profile();
// The archive directory lies inside `holder`, a folder an unpack replaces.
void show_archive_dir_in_own_folder(const std::string& holder);
// The lock's name in `directory` is taken by something that is no file.
void show_lock_not_a_file(const std::string& directory, const std::string& lock);
// Another start still holds the directory's lock.
void show_directory_busy(const std::string& directory);
// An unsaved session in the profile was kept as `kept` on the stick.
void show_session_kept(const std::string& name, const std::string& kept);
// A session moved aside in `folder` was kept as `kept` on its stick;
// `folder_removed`: it then left the home.
void show_moved_aside_session_kept(const std::string& name, const std::string& kept,
                                   const std::string& folder, bool folder_removed);
// An old profile no archive holds was moved to `moved_to`; `goes_home`: it
// is another stick's session, which goes back to that stick.
void show_moved_aside(const std::string& moved_to, bool goes_home);
// Files of the profile were damaged in the archive and set up as found; the
// damaged archive was kept as `kept` (empty: it could not be).
void show_damaged_files(const std::vector<DamagedRecord>& damaged, const std::string& kept);
// Before a burn: asks whether to wipe what no archive holds, the profile
// (`profile_at_stake`) and the folders moved aside (their paths). True for
// Yes; No is the default.
bool ask_wipe_unheld(bool profile_at_stake, const std::vector<std::string>& folders);
// The files and folders a burn could not wipe: the first, and how many.
void show_not_wiped(const std::vector<std::string>& first, std::size_t count);
// Why a burn refuses a home.
enum class BurnRefusal {
  kNone,
  kVolumeRoot,
  kUserHome,
  kHoldsProgram,
  kUnlisted,
  kNoBrowserProfile
};
void show_burn_refused(const std::string& home, BurnRefusal why);
// The chooser's "Don't ask me again": the choice becomes default.ilhome.
void show_remembered_choice();
