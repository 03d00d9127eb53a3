// The burn run: every file below the home directory is overwritten, from its
// first byte, with 4096-byte zero blocks, to destroy the browser's private
// data. Files are neither truncated nor deleted. No write lands outside the
// home: links are never opened or followed at any level, a file with other
// names (hard links) is passed over, and the archives are never touched even
// when their directory lies in the home.
#include "main/burn.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "archive/dirwalk.h"
#include "main/messages.h"
#include "main/session.h"
#include "main/state.h"
#include "main/status.h"
#include "support/confined.h"
#include "support/dir_identity.h"
#include "support/display_path.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/places.h"
#include "support/text.h"

namespace {

constexpr char kActionBurn[] = "Incinerating private data and history...";
// Zero bytes go out in writes of this many whole blocks (1 MiB).
constexpr std::size_t kBlocksPerWrite = 256;
// A verb that ends within this time of its start keeps the status window up
// a while longer, so that it is seen at all.
constexpr double kMinimumDisplaySeconds = 1.0;
constexpr unsigned long kDisplaySleepMs = 1000;

void (*g_walk_hook)() = nullptr;

// The directory part of a path the walk built with join_path; empty for a
// bare name.
std::string walked_directory(const std::string& path) {
  std::size_t at = path.find_last_of('\\');
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

// A file an archive link in the archive directory leads to: its directory
// and its name, letters A-Z folded (a file spared for a name that only
// differs in case is spared for nothing worse than being kept).
struct LinkedArchive {
  std::string directory;
  std::string name;
};

void add_link_target(const std::string& link, std::vector<LinkedArchive>& targets) {
  std::string target;
  if (!link_target(link, target) || target == link) return;
  const std::size_t at = target.find_last_of('\\');
  if (at == std::string::npos) return;
  targets.push_back({target.substr(0, at), lower_ascii(target.substr(at + 1))});
}

// The program's own files, which the burn never zeroes even when they lie
// in the home directory: everything in the archive directory (the archives,
// the marker, the lock), every archive at any depth below it, and the files
// that archive links there lead to. Asks the file system once per directory
// for a run of files from the same one.
class ArchiveGuard {
 public:
  explicit ArchiveGuard(std::vector<LinkedArchive> targets) : targets_(std::move(targets)) {}

  bool spares(const std::string& directory, const std::string& name) {
    if (!known_ || directory != last_) {
      last_ = directory;
      in_archive_dir_ = same_directory(directory, archive_dir());
      below_known_ = false;
      known_ = true;
    }
    if (in_archive_dir_) return true;
    if (has_archive_extension(name)) {
      if (!below_known_) below_archive_dir_ = directory_within(directory, archive_dir());
      below_known_ = true;
      if (below_archive_dir_) return true;
    }
    if (targets_.empty()) return false;
    const std::string lowered = lower_ascii(name);
    for (const LinkedArchive& target : targets_) {
      if (target.name == lowered && same_directory(directory, target.directory)) return true;
    }
    return false;
  }

 private:
  std::vector<LinkedArchive> targets_;
  bool known_ = false;
  std::string last_;
  bool in_archive_dir_ = false;
  bool below_known_ = false;
  bool below_archive_dir_ = false;
};

// Where the archive links lead: those in the archive directory, and those
// the walk met below it.
std::vector<LinkedArchive> linked_archives(const PathList& walked) {
  std::vector<LinkedArchive> targets;
  const Listing listing = list_dir(join_path(archive_dir(), std::string("*") + kArchiveExtension));
  for (const DirEntry& entry : listing.entries) {
    if (entry.is_link()) add_link_target(join_path(archive_dir(), entry.name), targets);
  }
  PathList::Cursor items(walked);
  std::string path;
  bool marked = false;
  while (items.next(path, marked)) {
    if (!marked || !has_archive_extension(path)) continue;
    if (entry_kind(path) == EntryKind::kLink &&
        directory_within(walked_directory(path), archive_dir())) {
      add_link_target(path, targets);
    }
  }
  return targets;
}

// What the burn passed over and names in its Warning: the first names, and
// how many there were.
struct PassedOver {
  std::vector<std::string> first;
  std::size_t count = 0;
  void add(const std::string& shown) {
    if (first.size() < kMaxNamedInWarning) first.push_back(shown);
    ++count;
  }
};
PassedOver g_passed_over;

// Folders directly in the home directory that this burn leaves alone.
std::vector<std::string> g_spared_folders;
// Folders moved aside that the user allowed this burn to wipe.
std::vector<std::string> g_wiped_folders;

bool begins_with(const std::string& text, const char* prefix) {
  const std::string start = prefix;
  return text.compare(0, start.size(), start) == 0;
}

// Whether the path below the home directory lies in a spared folder, or is
// the note beside one that holds its session's token: a session kept for
// good still goes home with its stick.
bool in_spared_folder(const std::string& relative) {
  const std::string top = relative.substr(0, relative.find('\\'));
  const bool spared =
      std::find(g_spared_folders.begin(), g_spared_folders.end(), top) != g_spared_folders.end();
  if (top.size() < relative.size()) return spared;
  const std::string ending = kAsideTokenEnding;
  if (relative.size() <= ending.size() ||
      relative.compare(relative.size() - ending.size(), ending.size(), ending) != 0) {
    return false;
  }
  const std::string folder = relative.substr(0, relative.size() - ending.size());
  return std::find(g_spared_folders.begin(), g_spared_folders.end(), folder) !=
         g_spared_folders.end();
}

// The folders an unpack moved aside (each may hold the only copy of a
// session) that hold a file, and those the user chose to keep.
void program_folders(std::vector<std::string>& moved_aside, std::vector<std::string>& kept) {
  const Listing listing = list_dir(join_path(home_dir(), "*"));
  for (const DirEntry& entry : listing.entries) {
    if (!entry.is_directory() || entry.is_link()) continue;
    if (begins_with(entry.name, kKeptAsidePrefix)) {
      kept.push_back(entry.name);
    } else if (begins_with(entry.name, kMovedAsidePrefix) &&
               holds_a_file(join_path(home_dir(), entry.name))) {
      moved_aside.push_back(entry.name);
    }
  }
}

// A folder moved aside that the burn wiped takes a name that no burn asks
// about again: it holds zeros now, nothing that could be lost. Where it
// cannot be renamed, the next burn asks once more, which loses nothing.
void mark_wiped(const std::string& name) {
  const std::string wiped = kWipedAsidePrefix + name.substr(std::string(kMovedAsidePrefix).size());
  if (rename_no_replace(join_path(home_dir(), name), join_path(home_dir(), wiped))) {
    move_aside_note(name, wiped);
  }
}

// The folder is kept for good: under a name the burn never wipes or asks
// about. Where it cannot be renamed, this burn still leaves it alone.
std::string keep_for_good(const std::string& name) {
  const std::string kept = kKeptAsidePrefix + name.substr(std::string(kMovedAsidePrefix).size());
  const bool renamed =
      rename_no_replace(join_path(home_dir(), name), join_path(home_dir(), kept)).ok();
  if (renamed) move_aside_note(name, kept);
  return renamed ? kept : name;
}

// The path below `base` (the walk's own form of the home directory), or
// nothing when the walk did not build `path` from it.
bool relative_to(const std::string& base, const std::string& path, std::string& relative) {
  if (base.empty()) {
    relative = path;
    return true;
  }
  if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
      path[base.size()] != '\\') {
    return false;
  }
  relative = path.substr(base.size() + 1);
  return true;
}

// The directory the walk listed for `base`: a bare drive or an empty base
// stands for a root directory.
std::string opener_root(const std::string& base) {
  if (base.empty() || base.back() == ':') return base + "\\";
  return base;
}

// Stops early only when the file stops taking bytes (a full disk).
void write_zero_blocks(File& file, long long size, const std::vector<char>& zeros) {
  for (unsigned long long left = burn_length(size); left > 0;) {
    const std::size_t now =
        static_cast<std::size_t>(std::min<unsigned long long>(left, zeros.size()));
    if (!file.write(zeros.data(), now)) return;
    left -= now;
  }
}

// Why the directory is no browser home that a burn may wipe; kNone when it
// is one, or holds nothing to wipe.
BurnRefusal not_a_browser_home(const std::string& home) {
  if (is_volume_root(home)) return BurnRefusal::kVolumeRoot;
  const std::string user = user_home_directory();
  if (!user.empty() && directory_within(user, home)) {
    return BurnRefusal::kUserHome;
  }
  const std::string program_file = running_program_path();
  const std::size_t cut = program_file.find_last_of('\\');
  if (cut != std::string::npos &&
      directory_within(cut == 0 ? std::string("\\") : program_file.substr(0, cut), home)) {
    return BurnRefusal::kHoldsProgram;
  }
  const Listing listing = list_dir(join_path(home, "*"));
  if (!listing.ok) return BurnRefusal::kUnlisted;
  bool other = false;
  for (const DirEntry& entry : listing.entries) {
    const std::string name = lower_ascii(entry.name);
    if (name == "." || name == "..") continue;
    // The home's own lock and an archive directory kept in the home are
    // no data of a browser's.
    if (name == kLockName && !entry.is_directory()) continue;
    if (entry.is_directory() && same_directory(join_path(home, entry.name), archive_dir())) {
      continue;
    }
    if (name == "profile" || name == kProfileRecordName ||
        begins_with(name, kProgramFolderPrefix)) {
      return BurnRefusal::kNone;
    }
    other = true;
  }
  return other ? BurnRefusal::kNoBrowserProfile : BurnRefusal::kNone;
}

}  // namespace

int cb_ma(const std::string& directory, const DirEntry& entry) {
  // The home's own lock, held by this start, is no private data.
  if (!entry.is_directory() && entry.name.size() == sizeof kLockName - 1 &&
      lower_ascii(entry.name) == kLockName && directory == home_dir()) {
    return 0;
  }
  // Marked: nothing to overwrite, so never opened.
  program().burn_list.push_back(join_path(directory, entry.name),
                                entry.is_link() || entry.is_directory());
  return 0;
}

std::string burn_display_name(const std::string& path) {
  const std::string home = home_dir();
  std::string shown = path;
  if (match_nocase(1, path, home) == 1) {
    shown = tail_from(path, static_cast<long>(home.size()) + 1);
    if (!shown.empty() && shown.front() == '\\') shown.erase(0, 1);
  }
  return replace_all(shown, "\\", "/");
}

unsigned long long burn_length(long long size) {
  // A size that cannot be taken gets no block: the written count 0 is
  // already past it.
  if (size < 0) return 0;
  return (static_cast<unsigned long long>(size) / kZeroBlockSize + 1) * kZeroBlockSize;
}

void set_burn_walk_hook(void (*hook)()) { g_walk_hook = hook; }

void burn_files() {
  ProgramState& p = program();
  if (skosong(p.burn_list) != 0) return;
  const long long n = static_cast<long long>(p.burn_list.size());
  ArchiveGuard archives(linked_archives(p.burn_list));
  // Each file is opened relative to the home directory as the walk saw it,
  // so a directory replaced by a link since then leads nowhere.
  const std::string base = walk_base(home_dir());
  RootedOpener opener(opener_root(base));
  PathList::Cursor items(p.burn_list);
  std::string path;
  bool not_a_file = false;
  std::string relative;
  // Held for this run alone: the walk that notes what the burn left comes
  // after it, and the two together would be the run's largest memory.
  const std::vector<char> zeros(kBlocksPerWrite * kZeroBlockSize, 0);
  for (long long i = 1; i <= n && items.next(path, not_a_file); ++i) {
    // A directory, or a link: writing through one would zero whatever it
    // points to, possibly outside the home directory.
    if (not_a_file) continue;
    const std::string directory = walked_directory(path);
    if (archives.spares(directory, path.substr(directory.empty() ? 0 : directory.size() + 1))) {
      continue;
    }
    if (!relative_to(base, path, relative) || in_spared_folder(relative)) continue;
    // A read-only, locked, vanished or hard-linked file, or one that is no
    // data (a pipe, a socket, a device).
    OverwriteRefusal refusal = OverwriteRefusal::kNone;
    File file = opener.open_for_overwrite(relative, &refusal);
    if (!file.is_open()) {
      if (refusal != OverwriteRefusal::kNoData) g_passed_over.add(burn_display_name(path));
      continue;
    }
    const long long size = file.size();
    show_progress(burn_display_name(path), i, n);
    write_zero_blocks(file, size, zeros);  // a full disk ends this file, not the run
    file.close();
  }
  flush_progress();
  p.burn_list.clear();
}

void burn_run() {
  ProgramState& p = program();
  show_status(kActionBurn);
  g_passed_over = PassedOver{};
  // The visitor needs only each name and its kind, which most file systems
  // give with the listing itself: no look at every file's own record.
  const int walked =
      walk_tree(home_dir(), cb_ma, true, EntryDetail::kNameAndKind,
                [](const std::string& path) { g_passed_over.add(burn_display_name(path)); });
  // A home that is missing has nothing to wipe; one that is there but
  // cannot be listed keeps everything.
  if (walked == -1 && entry_kind(home_dir()) == EntryKind::kDirectory) {
    g_passed_over.add(display_path(home_dir()));
  }
  if (g_walk_hook != nullptr) g_walk_hook();
  burn_files();
  for (const std::string& name : g_wiped_folders) mark_wiped(name);
  g_wiped_folders.clear();
  if (g_passed_over.count > 0) show_not_wiped(g_passed_over.first, g_passed_over.count);
  note_wiped();
  const ProgramHooks& hooks = program_hooks();
  if (hooks.tick() - p.start_time < kMinimumDisplaySeconds) {
    for (int i = 0; i < kStatusRepaints; ++i) tk::doEvents(0);
    hooks.sleep(kDisplaySleepMs);
  }
}

bool burn_confirmed(bool pack_failed) {
  g_spared_folders.clear();
  g_wiped_folders.clear();
  std::vector<std::string> moved_aside;
  program_folders(moved_aside, g_spared_folders);
  const bool profile_at_stake = session_is_unsaved(pack_failed);
  if (!profile_at_stake && moved_aside.empty()) return true;
  std::vector<std::string> folders;
  for (const std::string& name : moved_aside) folders.push_back(join_path(home_dir(), name));
  if (ask_wipe_unheld(profile_at_stake, folders)) {
    if (profile_at_stake) forget_wiped_session();
    g_wiped_folders = moved_aside;
    return true;
  }
  for (const std::string& name : moved_aside) g_spared_folders.push_back(keep_for_good(name));
  // No for the profile itself leaves every file as it is.
  return !profile_at_stake;
}

bool burn_home_refused() {
  const std::string home = home_dir();
  // A missing home, or an empty one, has nothing to wipe.
  if (entry_kind(home) != EntryKind::kDirectory) return false;
  const BurnRefusal why = not_a_browser_home(home);
  if (why == BurnRefusal::kNone) return false;
  show_burn_refused(home, why);
  return true;
}
