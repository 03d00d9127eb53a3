// The swap of a freshly unpacked profile for the old one, and the record
// that tells the next start what became of each.
#include "main/swap.h"

#include <cstdio>

#include "archive/dirwalk.h"
#include "main/dated_names.h"
#include "main/messages.h"
#include "main/session.h"
#include "main/state.h"
#include "support/dir.h"
#include "support/dir_identity.h"
#include "support/dir_tree.h"
#include "support/display_path.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"
#include "toolkit/toolkit.h"

namespace {

// The folders of the check that a renamed folder keeps its content.
constexpr char kRenameCheckName[] = "profile (rename check)";
constexpr char kRenameCheckedName[] = "profile (rename checked)";

// Moves `from` (the old profile, or what may be one) aside under a free name
// and says where; failed when no name could be given to it.
IoResult move_aside(const std::string& from, std::string& moved_to) {
  const LocalTime when = program_hooks().now();
  IoResult moved;
  const std::string name = take_dated_name([&](int counter) { return aside_name(when, counter); },
                                           [&](const std::string& candidate) {
                                             const std::string path = beside_profile(candidate);
                                             if (entry_kind(path) != EntryKind::kMissing)
                                               return NameTry::kInUse;
                                             moved = rename_no_replace(from, path);
                                             return moved ? NameTry::kTaken : NameTry::kFailed;
                                           });
  // Every name taken is no failure of the system's.
  if (name.empty()) return moved ? IoResult(IoError(IoOperation::kRename, from, 0)) : moved;
  moved_to = beside_profile(name);
  // Kept for its owner alone, as an unpacked profile is, whatever bits it
  // had before.
  make_directory_private(moved_to);
  return moved;
}

// Keeps a step's failure where the caller asked for it; false, for the step
// to return.
bool failed(const IoError& step, IoError* failure) {
  if (failure != nullptr) *failure = step;
  return false;
}

// The name of a folder beside the profile, from its path.
std::string folder_name(const std::string& path) {
  return path.substr(path.find_last_of('\\') + 1);
}

}  // namespace

std::string own_folder_holding(const std::string& directory) {
  if (directory_within(directory, profile_dir())) return profile_dir();
  std::string holder;
  list_dir_each(
      home_dir(),
      [&](const DirEntry& entry) {
        if (!entry.is_directory() || entry.is_link()) return true;
        const std::string name = lower_ascii(entry.name);
        const bool own = name == lower_ascii(kRenameCheckName) ||
                         name == lower_ascii(kRenameCheckedName) ||
                         name == lower_ascii(kStagingName) || name == lower_ascii(kReplacedName) ||
                         name.rfind(lower_ascii(kMovedAsidePrefix), 0) == 0;
        if (own && directory_within(directory, join_path(home_dir(), entry.name))) {
          holder = join_path(home_dir(), entry.name);
          return false;
        }
        return true;
      },
      EntryDetail::kNameAndKind);
  return holder;
}

bool renames_keep_content(bool& loses, IoError* failure) {
  // A home made now is one the unpack would make in any case.
  if (entry_kind(home_dir()) == EntryKind::kMissing) make_dirs(home_dir());
  const RenameCheck check = check_directory_rename(beside_profile(kRenameCheckName),
                                                   beside_profile(kRenameCheckedName), failure);
  loses = check == RenameCheck::kLoses;
  return check == RenameCheck::kKeeps;
}

bool clear_unpack_leftovers(const std::string& archive, IoError* failure) {
  const std::string staging = beside_profile(kStagingName);
  if (entry_kind(staging) != EntryKind::kMissing) {
    // What may hold the old profile, or the archive, is kept, never removed.
    std::string moved_to;
    if (!leftover_may_go(archive)) {
      const IoResult moved = move_aside(staging, moved_to);
      if (moved) {
        show_moved_aside(moved_to, false);
      } else {
        failed(moved.error(), failure);
      }
    } else {
      remove_tree(staging);
    }
  }
  // Only a profile that was saved or wiped is ever given this name.
  const std::string replaced = beside_profile(kReplacedName);
  if (entry_kind(replaced) != EntryKind::kMissing) remove_tree(replaced);
  return entry_kind(staging) == EntryKind::kMissing;
}

bool swap_in_profile(const std::string& archive, const UnpackSession& session, IoError* failure) {
  const std::string staging = beside_profile(kStagingName);
  const std::string profile = profile_dir();
  const EntryKind old_kind = entry_kind(profile);
  const bool expendable = old_profile_may_go(archive);
  // Read before the record names the new session: a session of another
  // stick moved aside takes its token along, to find its way home.
  const std::string old_session = expendable ? std::string() : unsaved_session_token();
  // Said first, and on the disk, before either directory changes: a start
  // after a kill then keeps whatever may hold the old profile.
  if (!session.note_swap_begun()) return failed(session.failure(), failure);

  std::string moved_to;
  bool settled = true;
  if (old_kind == EntryKind::kMissing) {
    const IoResult renamed = rename_directory(staging, profile);
    if (!renamed) return failed(renamed.error(), failure);
  } else {
    const std::string replaced = beside_profile(kReplacedName);
    const Exchange exchange = old_kind == EntryKind::kDirectory
                                  ? exchange_directories(staging, profile)
                                  : Exchange::kUnsupported;
    if (exchange == Exchange::kFailed) return false;
    if (exchange == Exchange::kDone) {
      // The old profile now has the staging name; it gets its own.
      // When it cannot, the record goes on saying that a swap was under
      // way, and the next start moves it aside rather than clear it away.
      settled =
          (expendable ? rename_no_replace(staging, replaced) : move_aside(staging, moved_to)).ok();
    } else {
      // Two renames: a start after a kill between them finds no profile
      // directory, and the new one under the staging name, which it keeps.
      const IoResult away =
          expendable ? rename_no_replace(profile, replaced) : move_aside(profile, moved_to);
      if (!away) return failed(away.error(), failure);
      const IoResult renamed = rename_directory(staging, profile);
      if (!renamed) {
        rename_no_replace(expendable ? replaced : moved_to, profile);
        return failed(renamed.error(), failure);
      }
    }
  }
  make_directory_private(profile);
  if (settled) session.note_swap_done();
  if (expendable) remove_tree(beside_profile(kReplacedName));
  if (!moved_to.empty()) {
    note_moved_aside(folder_name(moved_to), old_session);
    show_moved_aside(moved_to, !old_session.empty());
  }
  return true;
}
