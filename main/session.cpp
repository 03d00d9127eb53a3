// The profile's session: the marker, the token beside it and the home's
// record, and every decision about what the profile there may be taken for.
#include "main/session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/dirwalk.h"
#include "archive/pack_list.h"
#include "archive/safe_replace.h"
#include "main/small_file.h"
#include "main/state.h"
#include "support/code_page.h"
#include "support/confined.h"
#include "support/dir.h"
#include "support/dir_identity.h"
#include "support/fs.h"
#include "support/places.h"
#include "support/random_hex.h"
#include "support/text.h"

namespace {

// Hexadecimal digits in a session token: 128 random bits.
constexpr std::size_t kSessionDigitCount = 32;
// Bytes below this one are control bytes (a tab, a line end).
constexpr unsigned char kFirstPrintable = 0x20;
// A file newer than the record's newest by more than this has changed: FAT
// keeps modification times in steps of two seconds.
constexpr long long kTimeSlackSeconds = 2;

std::string marker_path() { return join_path(archive_dir(), kMarkerName); }
std::string session_path() { return join_path(archive_dir(), kSessionName); }

// A token that no other unpack, on this or any other computer, is given:
// it ties the profile an unpack sets up to the marker naming its archive.
std::string new_session_token() { return random_hex(kSessionDigitCount); }

// Creates the marker empty, at the start of the unpack. It gets the chosen
// name only once the unpack is complete: a run that is killed, or fails, half
// way leaves no marker naming an archive whose profile is not all here, so
// no pack run overwrites that archive with a part of it. The marker is never
// written through a link (one to the archive would empty it).
File create_marker(IoError& failure) {
  // Made anew, never emptied in place: a FAT driver that cuts a file back
  // only in part (fusefat keeps the old length and bytes, and frees the
  // clusters still in use) would leave the end of an older, longer name
  // behind the new one, and the next pack would write to that wrong name.
  delete_file(marker_path());
  // The token of an earlier unpack never pairs with this one's marker.
  delete_file(session_path());
  ConfinedTree directory(archive_dir(), std::string(), false);
  File marker;
  if (directory.create_file(kMarkerName, marker) != CreateResult::kOpened) {
    failure = directory.error();
    // An older marker left from an earlier unpack would name another archive,
    // and the next pack run would write this profile there; better none.
    delete_file(marker_path());
  }
  return marker;
}

// Writes the chosen name into the empty marker and makes it durable; false,
// with no marker left, when that cannot be done whole.
bool name_marker(File& marker, const std::string& name) {
  bool ok = marker.write(name.data(), name.size()) && marker.sync();
  ok = marker.close() && ok;
  if (ok) return true;
  // Never a name cut short: gone, or at least empty.
  if (delete_file(marker_path()) == 0) {
    IoError ignored;
    create_marker(ignored).close();
  }
  delete_file(session_path());
  return false;
}

// A line end or another control byte is in no name an unpack writes into
// the marker: one an editor left behind the name would have the pack make a
// new archive under a name no one chose (Windows refuses such names anyway).
bool holds_control_byte(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < kFirstPrintable) return true;
  }
  return false;
}

}  // namespace

UnpackSession UnpackSession::start(const std::string& archive) {
  UnpackSession session;
  session.marker_ = create_marker(session.failure_);
  session.archive_ = archive;
  session.token_ = new_session_token();
  return session;
}

long long UnpackSession::placed_size() const {
  return every_record_placed_ ? file_size64(archive_) : -1;
}

bool UnpackSession::failed(const IoError& failure) const {
  failure_ = failure;
  return false;
}

bool UnpackSession::note_set_up() const {
  IoError failure;
  return write_profile_record(ProfileRecord::kUnsaved, placed_size(), token_, &failure) ||
         failed(failure);
}

bool UnpackSession::note_swap_begun() const {
  IoError failure;
  return write_profile_record(ProfileRecord::kSwapping, -1, token_, &failure) || failed(failure);
}

void UnpackSession::note_swap_done() const {
  IoError failure;
  if (!write_profile_record(ProfileRecord::kUnsaved, placed_size(), token_, &failure)) {
    failed(failure);
  }
}

bool UnpackSession::note_unpacked(bool all_placed) const {
  // With every record in the profile the next pack has nothing to keep
  // from this archive and need not read it; a note from an earlier
  // archive goes in any case. The record says so already but where the
  // archive has since been set aside, or the swap did not settle.
  const ProfileRecord record = read_profile_record();
  const long long placed = all_placed ? file_size64(archive_) : -1;
  IoError failure;
  if (record != ProfileRecord::kUnknown && placed != read_placed_archive_size() &&
      !write_profile_record(record, placed, token_, &failure)) {
    failed(failure);
  }
  // A profile whose record does not name its session could never be
  // saved: no browser is to start on it.
  return recorded_session() == token_;
}

bool UnpackSession::tie(const std::string& name) {
  IoError failure;
  if (!write_small_file(archive_dir(), kSessionName, token_, false, &failure)) {
    // The pack could not tell that the profile here is this archive's: a
    // marker naming it would let the next pack run overwrite the archive
    // with another profile.
    abandon();
    return failed(failure);
  }
  return name_marker(marker_, name) || failed(marker_.error());
}

void UnpackSession::abandon() {
  if (!marker_.is_open()) return;
  marker_.close();
  forget_marker();
}

Marker read_marker(std::string& name, IoError* failure) {
  // A stick pulled while the marker was written leaves NUL bytes or nothing;
  // a crafted one could name a path anywhere.
  name.clear();
  const std::string path = marker_path();
  if (entry_kind(path) == EntryKind::kMissing) return Marker::kAbsent;
  File file = File::open(path, OpenMode::kReadFileNoFollow);
  // One byte more than a marker may hold tells a longer one apart.
  std::optional<std::string> content;
  if (file.is_open()) content = read_up_to(file, kMaxMarkerBytes + 1);
  if (!content) {
    if (failure != nullptr) *failure = file.error();
    return Marker::kRefused;
  }
  // Written in UTF-8; a marker that is not was written in the ANSI code
  // page. One too long to be a marker is refused as it is.
  const bool too_long = content->size() > kMaxMarkerBytes;
  name = too_long ? *content : stored_text(*content);
  if (too_long || !is_bare_file_name(name) || holds_control_byte(name)) return Marker::kRefused;
  // The program's own files in the archive directory are never an archive:
  // the marker would be deleted right after the archive was written over it,
  // and a temporary's name is cleared away by the next pack.
  const std::string lowered = lower_ascii(name);
  if (lowered == kMarkerName || lowered == kSessionName || lowered == kLockName ||
      is_temporary_name(lowered)) {
    return Marker::kRefused;
  }
  return Marker::kNamed;
}

bool marker_session_is_here() {
  // A marker of an older version of this program has no token beside it; it
  // still pairs with a record that holds none.
  std::optional<std::string> marked = std::string();
  if (entry_kind(session_path()) != EntryKind::kMissing) {
    marked = read_small_file(session_path(), kMaxSessionBytes);
  }
  return marked && *marked == recorded_session();
}

bool unsaved_session_here(std::string& name) {
  // A marker that names an archive is written only after a complete unpack
  // and deleted by the pack that saved the profile: while it is there, the
  // profile directory holds a session that never went back to its archive.
  // A profile another unpack set up since (another stick's session, or
  // another home's) is not this session: it is never stored on this stick.
  return read_marker(name) == Marker::kNamed && marker_session_is_here();
}

void forget_marker() {
  delete_file(marker_path());
  delete_file(session_path());
}

namespace {

std::string aside_note_path(const std::string& folder) {
  return join_path(home_dir(), folder + kAsideTokenEnding);
}

// The folders an unpack moved a profile aside to, and those a burn kept for
// good since: both begin with this, after the words between.
bool is_aside_folder(const DirEntry& entry) {
  if (!entry.is_directory() || entry.is_link()) return false;
  return entry.name.rfind(kMovedAsidePrefix, 0) == 0 || entry.name.rfind(kKeptAsidePrefix, 0) == 0;
}

}  // namespace

std::string unsaved_session_token() {
  return read_profile_record() == ProfileRecord::kUnsaved ? recorded_session() : std::string();
}

void note_moved_aside(const std::string& folder, const std::string& token) {
  if (token.empty()) return;
  const std::string note = folder + kAsideTokenEnding;
  // Without the note the folder stays in the home, and a burn asks before
  // it wipes it: nothing is lost, the way home only.
  write_small_file(home_dir(), note.c_str(), token, false);
}

std::string marker_session_moved_aside(std::string& name) {
  name.clear();
  // The folders with a note first: most homes have none, and then neither
  // the marker nor its token is read.
  std::vector<std::string> noted;
  list_dir_each(
      home_dir(),
      [&](const DirEntry& entry) {
        if (is_aside_folder(entry) && entry_kind(aside_note_path(entry.name)) == EntryKind::kFile) {
          noted.push_back(entry.name);
        }
        return true;
      },
      EntryDetail::kNameAndKind);
  if (noted.empty() || read_marker(name) != Marker::kNamed) return std::string();
  if (entry_kind(session_path()) == EntryKind::kMissing) return std::string();
  const std::optional<std::string> token = read_small_file(session_path(), kMaxSessionBytes);
  if (!token || token->empty()) return std::string();
  for (const std::string& folder : noted) {
    if (read_small_file(aside_note_path(folder), kMaxSessionBytes) == token) return folder;
  }
  return std::string();
}

void move_aside_note(const std::string& folder, const std::string& renamed_to) {
  const std::string note = aside_note_path(folder);
  if (entry_kind(note) == EntryKind::kMissing) return;
  if (renamed_to.empty() || !rename_no_replace(note, aside_note_path(renamed_to))) {
    delete_file(note);
  }
}

long long placed_archive_size() { return read_placed_archive_size(); }

std::function<bool(const std::string& path)> skipped_directory_in(const std::string& root) {
  // An archive directory kept inside the folder would be packed into itself.
  if (!directory_within(archive_dir(), root)) return nullptr;
  return [](const std::string& path) { return same_directory(path, archive_dir()); };
}

std::function<bool(const std::string& path)> profile_skipped_directory() {
  return skipped_directory_in(profile_dir());
}

bool holds_a_file(const std::string& directory) {
  // The walk stops at the first entry that is not a directory.
  return walk_tree(
             directory,
             [](const std::string&, const DirEntry& entry) { return entry.is_directory() ? 0 : 1; },
             true) == 1;
}

bool holds_archive_files(const std::string& directory) {
  return walk_tree(
             directory,
             [](const std::string&, const DirEntry& entry) {
               if (entry.is_directory()) return 0;
               const std::string name = lower_ascii(entry.name);
               return has_archive_extension(name) || name == kMarkerName || name == kLockName ? 1
                                                                                              : 0;
             },
             true, EntryDetail::kNameAndKind) == 1;
}

std::optional<ProfileFingerprint> profile_fingerprint() {
  const std::string profile = profile_dir();
  PackScope scope;
  ProfileFingerprint fingerprint;
  // Each file is looked at as the walk meets it: a list of every file would
  // be the largest memory of a burn, which notes what it left this way.
  const bool listed = visit_pack_files(
      profile, profile_skipped_directory(), scope, [&](const std::string& relative) {
        FileFacts facts;
        const bool known = file_facts(join_path(profile, relative), facts);
        fingerprint.add(known ? &facts : nullptr);
      });
  if (!listed) return std::nullopt;
  return fingerprint;
}

namespace {

// A saved record, with what the pack stored when it is known.
void write_saved(long long placed, const std::optional<ProfileFingerprint>& stored) {
  if (stored) {
    write_fingerprinted_record(ProfileRecord::kSaved, *stored, placed);
  } else {
    write_profile_record(ProfileRecord::kSaved, placed);
  }
}

// Whether the profile is no longer what the record says a pack stored or a
// burn left: more
// or fewer files, another total size, or a file newer than any it stored.
// A record without a fingerprint (an older version's) tells nothing.
bool changed_since_saved() {
  const std::optional<ProfileFingerprint> stored = recorded_fingerprint();
  if (!stored) return false;
  const std::optional<ProfileFingerprint> now = profile_fingerprint();
  if (!now) return true;
  return now->count != stored->count || now->total_size != stored->total_size ||
         now->newest > stored->newest + kTimeSlackSeconds;
}

}  // namespace

void note_pack_saved(const std::string& archive, const PackReport& report,
                     const std::optional<ProfileFingerprint>& stored) {
  forget_marker();
  // Files left unread are not in the archive as they are now: the profile
  // then still holds something no pack has saved.
  // An archive of nothing but the profile's files: the pack after the next
  // unpack of it, should that unpack be left out, need not read it.
  if (report.unread.empty()) {
    write_saved(report.carried == 0 ? file_size64(archive) : -1, stored);
  }
}

void note_kept(const PackReport& report, const std::optional<ProfileFingerprint>& stored) {
  // Kept once: a marker still naming the session would have every later
  // start keep it again, a full copy each time, until the stick is full.
  forget_marker();
  if (report.unread.empty()) write_saved(-1, stored);
}

void note_wiped() {
  // The record was zeroed with the rest; what it says now lets the next
  // unpack replace the wiped profile without keeping it.
  // With the wiped profile's fingerprint: a browser started on it again
  // without an unpack writes a session no archive holds, which the next
  // start must not take for the wiped profile.
  const std::optional<ProfileFingerprint> wiped = profile_fingerprint();
  if (wiped) {
    write_fingerprinted_record(ProfileRecord::kWiped, *wiped);
  } else {
    write_profile_record(ProfileRecord::kWiped);
  }
}

bool session_is_unsaved(bool pack_failed) {
  std::string name;
  const Marker marker = read_marker(name);
  // A marker that names an archive (or tries to) is written by an unpack
  // and removed by the pack that saved its profile.
  if (pack_failed || marker == Marker::kNamed || (marker == Marker::kRefused && !name.empty())) {
    return true;
  }
  const std::string profile = profile_dir();
  if (entry_kind(profile) != EntryKind::kDirectory || !holds_a_file(profile)) return false;
  // No record (a browser's own profile), one that cannot be read, one of a
  // swap cut short, or one a pack saved but not every file of (the record
  // an unpack wrote still says unsaved): nothing says an archive holds it.
  // Nor does a saved one whose files have changed since.
  switch (read_profile_record()) {
    case ProfileRecord::kWiped:
    case ProfileRecord::kSaved:
      return changed_since_saved();
    default:
      return true;
  }
}

void forget_wiped_session() {
  if (entry_kind(marker_path()) != EntryKind::kMissing) forget_marker();
}

bool profile_is_expendable(ProfileRecord record) {
  return record == ProfileRecord::kSaved || record == ProfileRecord::kWiped;
}

bool profile_may_be_replaced() {
  const ProfileRecord record = read_profile_record();
  return profile_is_expendable(record) && !changed_since_saved();
}

bool profile_is_browsers_own() {
  if (entry_kind(profile_dir()) != EntryKind::kDirectory) return false;
  if (entry_kind(profile_record_path()) != EntryKind::kMissing) return false;
  const Listing listing = list_dir(join_path(home_dir(), "*"));
  if (!listing.ok) return false;
  const std::string prefix = kProgramFolderPrefix;
  for (const DirEntry& entry : listing.entries) {
    if (lower_ascii(entry.name).compare(0, prefix.size(), prefix) == 0) return false;
  }
  return true;
}

bool swap_was_under_way() { return read_profile_record() == ProfileRecord::kSwapping; }

namespace {

// Whether the archive is, through links, a file inside the profile
// directory: the old profile then holds the archive being unpacked and must
// never be removed with it.
bool archive_lies_in_profile(const std::string& archive) {
  std::string target;
  if (!link_target(archive, target)) return true;  // cannot tell: the careful answer
  const std::size_t cut = target.find_last_of("\\/");
  if (cut == std::string::npos) return false;
  return directory_within(target.substr(0, cut == 0 ? 1 : cut), profile_dir());
}

}  // namespace

bool old_profile_may_go(const std::string& archive) {
  const std::string profile = profile_dir();
  if (entry_kind(profile) != EntryKind::kDirectory) return false;
  if (!holds_a_file(profile)) return true;
  return profile_may_be_replaced() && !archive_lies_in_profile(archive) &&
         !holds_archive_files(profile);
}

bool leftover_may_go(const std::string& archive) {
  // While the record says a swap was under way, the staging directory may
  // hold the old profile already.
  return !swap_was_under_way() && !archive_lies_in_profile(archive);
}
