// The profile's session: the in-use marker and the token beside it in the
// archive directory, and the record of the profile in the home directory.
// Between them they tell which archive the profile came from and whether
// anything but the profile directory holds it. Here alone it is decided when
// a profile counts as saved, wiped, unsaved or being swapped in: an unpack
// replaces only a saved or wiped profile, a pack stores only the profile the
// marker's own unpack set up, and a burn asks before it wipes an unsaved one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "archive/writer.h"
#include "main/dated_names.h"
#include "main/profile_record.h"
#include "support/file_io.h"

inline constexpr char kMarkerName[] = "ilhome.inuse";
// Beside the marker: the token of the unpack that named it, which the home
// directory's record holds too while that unpack's profile is there. The
// marker itself holds the name alone, as it always did.
inline constexpr char kSessionName[] = "ilhome.session";
// The longest marker content read; longer is no file name.
inline constexpr std::size_t kMaxMarkerBytes = 4096;

// An unpack's session, from the empty marker made at its start to the marker
// that names the archive once the profile is all in place.
class UnpackSession {
 public:
  // The marker made anew and empty, the token of an earlier unpack gone, a
  // token of this one's own drawn. Until the session is tied, no marker
  // names an archive whose profile may not be all here.
  static UnpackSession start(const std::string& archive);
  // Without a marker the session can never be saved.
  bool has_marker() const { return marker_.is_open(); }
  // Why the last of its steps that failed (the marker's, the token's or a
  // note in the home's record) failed, where the system said.
  const IoError& failure() const { return failure_; }

  // The unpack wrote every record of the archive, none of them damaged: the
  // record that says the profile is in place notes the archive's size with
  // it, so that the next pack need not read that archive.
  void every_record_placed(bool placed) { every_record_placed_ = placed; }
  // The profile set up without a swap (in place, or a new profile where
  // there is none): the record names this session, unsaved.
  bool note_set_up() const;
  // Around the swap of the unpacked profile for the old one: on the disk
  // before either directory changes, so that a start after a kill keeps
  // whatever may hold the old profile; then unsaved once both have settled.
  // Only then does the record note the archive's size: never for a profile
  // not all in place.
  bool note_swap_begun() const;
  void note_swap_done() const;
  // After a complete unpack: with every record of the archive in the
  // profile (`all_placed`), the note names the archive's size as it is now
  // (none when a damaged archive was set aside); a note of an earlier
  // archive goes in any case. True when the record names this session: only
  // then can a pack ever save the profile.
  bool note_unpacked(bool all_placed) const;

  // The token beside the marker, then the chosen name in it, each flushed:
  // a marker that names an archive always has its token with it. False,
  // with no marker naming anything left, when that cannot be done whole.
  bool tie(const std::string& name);
  // The profile is not the archive's: no marker may name it.
  void abandon();

 private:
  // The size the record notes once the profile is in place; -1 for none.
  long long placed_size() const;

  // Notes a step's failure; false, for the step to return.
  bool failed(const IoError& failure) const;

  File marker_;
  mutable IoError failure_;
  std::string archive_;
  std::string token_;
  bool every_record_placed_ = false;
};

enum class Marker { kAbsent, kNamed, kRefused };
// Reads the marker: only a plain file (never a link) whose whole content is a
// bare file name names an archive. `failure`, when given, says why a marker
// that could not be read was refused, where the system said.
Marker read_marker(std::string& name, IoError* failure = nullptr);
// Whether the profile in the home directory is the one the marker's unpack
// set up: the token beside the marker is the one the home's record holds
// (or neither has one, as an older version of this program left them).
bool marker_session_is_here();
// Whether the marker names an archive whose unsaved session the profile
// here holds; `name` is then that archive's.
bool unsaved_session_here(std::string& name);
// Deletes the marker and the token beside it.
void forget_marker();

// A session moved aside by another stick's unpack keeps its token in a file
// in the home directory named for its folder with this ending: never inside
// the folder, whose files go back to the stick as they are. The next start
// with the stick whose marker holds that token sends the session home.
inline constexpr char kAsideTokenEnding[] = ".session";
// The token of the unsaved session the record names, read before a swap
// moves that profile aside; empty when the profile there is no such session.
std::string unsaved_session_token();
// The profile moved to the folder `folder` (a name in the home directory)
// was the session with the token: noted beside the folder, flushed.
void note_moved_aside(const std::string& folder, const std::string& token);
// The folder in the home directory (its name) that holds the session the
// marker names, moved aside since; empty for none. `name`: the archive the
// marker names.
std::string marker_session_moved_aside(std::string& name);
// The folder was given up or renamed: the note beside it goes, or follows
// it to `renamed_to` when that is not empty.
void move_aside_note(const std::string& folder, const std::string& renamed_to);

// The size of the archive the profile holds every record of, as noted; -1
// when none is noted.
long long placed_archive_size();
// The directories below the profile that a pack leaves out: an archive
// directory kept inside the profile; none otherwise.
std::function<bool(const std::string& path)> profile_skipped_directory();
// The same for any folder packed: the archive directory when it lies inside.
std::function<bool(const std::string& path)> skipped_directory_in(const std::string& root);
// Whether the directory, or any below it, holds an entry that is not a directory.
bool holds_a_file(const std::string& directory);
// Whether the directory, at any depth, holds an archive, a marker or a lock:
// an archive directory kept inside it (packed from in another start) holds
// what may be the only copy of other profiles, so it is never removed.
bool holds_archive_files(const std::string& directory);
// The profile as a pack of it now would store it, by the pack's own walk
// and exclusions; none when the profile directory cannot be listed.
std::optional<ProfileFingerprint> profile_fingerprint();
// A pack put the profile into `archive`: the marker goes, and the profile
// counts as saved unless the pack could not read all of it. The size is noted
// when the archive holds nothing but the profile's files. `stored`: what
// the pack found of the files it stored, each as it opened it, so that a
// file changed after the pack read it makes the profile count as changed.
void note_pack_saved(const std::string& archive, const PackReport& report,
                     const std::optional<ProfileFingerprint>& stored);
// An unsaved session was kept in an archive of its own: kept once, never
// again by a later start, and saved unless files of it could not be read.
void note_kept(const PackReport& report, const std::optional<ProfileFingerprint>& stored);
// A burn overwrote the home directory, the record with it.
void note_wiped();

// Before a burn: whether the profile may hold something no archive holds:
// the marker still names (or tries to name) an archive, the pack of this
// start failed (`pack_failed`), or the last pack could not save every file.
bool session_is_unsaved(bool pack_failed);
// The profile is about to be wiped: a marker left naming its archive would
// have the next pack replace that archive with the zeroed files.
void forget_wiped_session();

// Whether the profile directory's content may be replaced without keeping
// it: a pack saved it, and it has not changed since, or a burn wiped it.
bool profile_is_expendable(ProfileRecord record);
bool profile_may_be_replaced();
// Whether the profile directory is one this program never handled (a
// browser's own profile from before it): the home holds no record and no
// folder of the program's beside the profile.
bool profile_is_browsers_own();
// The folders the program makes beside the profile begin with this.
inline constexpr char kProgramFolderPrefix[] = "profile (";
// Whether an unpack was putting its profile in place when it ended: what it
// left beside the profile may hold the old profile.
bool swap_was_under_way();
// Whether the old profile may go without being kept when an unpack of
// `archive` puts its own in place: a pack saved it (and it has not changed
// since) or a burn wiped it, or it holds no file at all. One that holds
// archives, or the archive being unpacked, is never removed with them.
bool old_profile_may_go(const std::string& archive);
// Whether what an earlier unpack left under the staging name may be
// removed: not while a swap was under way (it may hold the old profile),
// nor when it holds the archive being unpacked.
bool leftover_may_go(const std::string& archive);
