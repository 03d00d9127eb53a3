// The profile's session: which marker names an archive, when the profile here
// is the one the marker's unpack set up, what each run notes in the home's
// record, and what the record then allows: replacing the profile, wiping it
// without a question, taking it for a browser's own.
#include "main/session.h"

#include <chrono>
#include <system_error>

#include "main/profile_record.h"
#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

// A session token as an unpack draws it, and another unpack's.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
constexpr char kOtherToken[] = "fedcba9876543210fedcba9876543210";

class SessionTest : public ProgramTest {
 protected:
  fs::path record() const { return root_ / "home" / kProfileRecordName; }
  fs::path token() const { return arch(kSessionName); }
  // The arguments of a start, for the rules asked without running a verb.
  void setArguments() { program_setup({"ilhome", "ekstrak", home_, arch_}); }
  // A new scratch directory and the arguments, for each row of a table.
  void freshStart() {
    fresh();
    setArguments();
  }
};

// A whole second (since 1970, UTC) that the tests of the fingerprint take
// for the newest modification of a saved profile.
constexpr long long kSavedMoment = 1780000000;

// Sets a file's modification time to a whole second, `seconds` after that
// moment, so that the fingerprint's newest time is known exactly.
void set_time(const fs::path& file, long long seconds) {
  const std::chrono::sys_seconds moment{std::chrono::seconds(kSavedMoment + seconds)};
  fs::last_write_time(file, std::chrono::file_clock::from_sys(moment));
}

// What a marker is found to be.
enum class MarkerFile { kFile, kNone, kDirectory };

struct MarkerCase {
  const char* what;
  std::string content;
  Marker read;
  // The name read_marker gives back: the content as read, even when refused,
  // so that a burn still knows an unpack tried to name an archive.
  std::string name;
  MarkerFile kind = MarkerFile::kFile;
};

const std::string kLongest(kMaxMarkerBytes, 'n');

const MarkerCase kMarkerCases[] = {
    {"no marker", "", Marker::kAbsent, "", MarkerFile::kNone},
    {"an archive's name", "work.ilhome", Marker::kNamed, "work.ilhome"},
    {"a name with blanks", "my work.ilhome", Marker::kNamed, "my work.ilhome"},
    {"a name without the extension", "notes.txt", Marker::kNamed, "notes.txt"},
    {"empty: an unpack under way", "", Marker::kRefused, ""},
    {"NUL bytes of a write cut short", std::string(11, '\0'), Marker::kRefused,
     std::string(11, '\0')},
    {"the name and a NUL byte", std::string("work.ilhome\0", 12), Marker::kRefused,
     std::string("work.ilhome\0", 12)},
    {"the marker itself", kMarkerName, Marker::kRefused, kMarkerName},
    {"the marker in capitals", "ILHOME.INUSE", Marker::kRefused, "ILHOME.INUSE"},
    {"the token file", kSessionName, Marker::kRefused, kSessionName},
    {"the token file in mixed case", "IlHome.Session", Marker::kRefused, "IlHome.Session"},
    {"the lock file", kLockName, Marker::kRefused, kLockName},
    {"the lock file in capitals", "ILHOME.LOCK", Marker::kRefused, "ILHOME.LOCK"},
    {"a temporary's name", "~ilhome-0123abcd.tmp", Marker::kRefused, "~ilhome-0123abcd.tmp"},
    {"a temporary's name in capitals", "~ILHOME-0123ABCD.TMP", Marker::kRefused,
     "~ILHOME-0123ABCD.TMP"},
    {"a name only like a temporary's", "~ilhome-0123abcg.tmp", Marker::kNamed,
     "~ilhome-0123abcg.tmp"},
    {"a temporary's name with more", "~ilhome-0123abcd.tmp.ilhome", Marker::kNamed,
     "~ilhome-0123abcd.tmp.ilhome"},
    {"a line end after the name", "work.ilhome\n", Marker::kRefused, "work.ilhome\n"},
    {"a carriage return after the name", "work.ilhome\r", Marker::kRefused, "work.ilhome\r"},
    {"a tab inside the name", "work\t.ilhome", Marker::kRefused, "work\t.ilhome"},
    {"a control byte before the name", "\x01work.ilhome", Marker::kRefused, "\x01work.ilhome"},
    {"the last control byte", "work\x1f.ilhome", Marker::kRefused, "work\x1f.ilhome"},
    {"a parent directory", "..\\work.ilhome", Marker::kRefused, "..\\work.ilhome"},
    {"a subdirectory", "sub/work.ilhome", Marker::kRefused, "sub/work.ilhome"},
    {"dot dot", "..", Marker::kRefused, ".."},
    {"a separator at the last byte read", kLongest.substr(1) + "/", Marker::kRefused,
     kLongest.substr(1) + "/"},
    {"one byte too long", kLongest + "n", Marker::kRefused, kLongest + "n"},
    {"a directory", "", Marker::kRefused, "", MarkerFile::kDirectory},
};

TEST_F(SessionTest, MarkerNamesOnlyAnArchiveByABareName) {
  for (const MarkerCase& r : kMarkerCases) {
    SCOPED_TRACE(r.what);
    freshStart();
    switch (r.kind) {
      case MarkerFile::kFile:
        write_bytes(arch(kMarkerName), r.content);
        break;
      case MarkerFile::kNone:
        break;
      case MarkerFile::kDirectory:
        fs::create_directories(arch(kMarkerName));
        break;
    }
    std::string name = "left from before";
    EXPECT_EQ(read_marker(name), r.read);
    EXPECT_EQ(name, r.name);
  }
}

// A marker is never read through a link: one planted to a file elsewhere
// names nothing, whatever that file holds.
TEST_F(SessionTest, MarkerThatIsALinkNamesNothing) {
  setArguments();
  write_bytes(root_ / "elsewhere" / "name", "work.ilhome");
  std::error_code error;
  fs::create_symlink(root_ / "elsewhere" / "name", arch(kMarkerName), error);
  if (error) GTEST_SKIP() << "this system cannot make symbolic links here";
  std::string name = "left from before";
  EXPECT_EQ(read_marker(name), Marker::kRefused);
  EXPECT_EQ(name, "");
}

// The token beside the marker and the one the home's record holds.
struct TokenCase {
  const char* what;
  const char* beside;  // the token file's bytes; nullptr: none
  const char* record;  // the record's bytes; nullptr: none
  bool here;           // the profile is the one the marker's unpack set up
  bool beside_is_directory = false;
};

const std::string kRecordOfToken = std::string("unsaved\n") + kToken;
const std::string kNotedRecordOfToken = std::string("unsaved placed 12\n") + kToken;
const std::string kTokenCutShort = std::string(kToken).substr(0, 16);
const std::string kTokenAndLineEnd = std::string(kToken) + "\n";
const std::string kTokenTooLong = std::string(kToken) + kToken + kToken;

const TokenCase kTokenCases[] = {
    {"the same token on both sides", kToken, kRecordOfToken.c_str(), true},
    {"the same token and a note of the archive", kToken, kNotedRecordOfToken.c_str(), true},
    {"neither has one, as an older version left them", nullptr, "unsaved", true},
    {"no token and no record", nullptr, nullptr, true},
    {"a token beside the marker, a record without one written since", kToken, "unsaved", false},
    {"a token in the record, a marker without one written since", nullptr, kRecordOfToken.c_str(),
     false},
    {"a token beside the marker and no record", kToken, nullptr, false},
    {"another unpack's token beside the marker", kOtherToken, kRecordOfToken.c_str(), false},
    {"the token beside the marker cut short", kTokenCutShort.c_str(), kRecordOfToken.c_str(),
     false},
    {"the token beside the marker with a line end", kTokenAndLineEnd.c_str(),
     kRecordOfToken.c_str(), false},
    {"a token file longer than any token", kTokenTooLong.c_str(), kRecordOfToken.c_str(), false},
    {"a directory where the token belongs", nullptr, "unsaved", false, true},
};

TEST_F(SessionTest, TokenTiesTheProfileToTheMarker) {
  for (const TokenCase& r : kTokenCases) {
    SCOPED_TRACE(r.what);
    freshStart();
    if (r.beside != nullptr) write_bytes(token(), r.beside);
    if (r.beside_is_directory) fs::create_directories(token());
    if (r.record != nullptr) write_bytes(record(), r.record);
    write_bytes(profile() / "a.txt", "session");
    EXPECT_EQ(marker_session_is_here(), r.here);
    // A marker that names an archive: the profile holds that archive's
    // unsaved session exactly when it is the marker's.
    write_bytes(arch(kMarkerName), "work.ilhome");
    std::string name;
    EXPECT_EQ(unsaved_session_here(name), r.here);
    EXPECT_EQ(name, "work.ilhome");
    // An unpack still under way names no archive: no session of it to keep.
    write_bytes(arch(kMarkerName), "");
    EXPECT_FALSE(unsaved_session_here(name));
  }
}

// An unpack's session from its start to the marker that names the archive:
// until it is tied, nothing names an archive and the profile is no session
// of the marker's; once tied, it is.
TEST_F(SessionTest, UnpackSessionNamesTheArchiveOnlyOnceTied) {
  setArguments();
  write_bytes(arch("work.ilhome"), make_archive({{"a.txt", "a"}}));
  // An earlier unpack's marker and token.
  write_bytes(arch(kMarkerName), "old.ilhome");
  write_bytes(token(), kOtherToken);
  write_bytes(record(), std::string("unsaved\n") + kOtherToken);

  UnpackSession session = UnpackSession::start(arch("work.ilhome").string());
  EXPECT_TRUE(session.has_marker());
  EXPECT_EQ(marker(), "");
  EXPECT_FALSE(fs::exists(token()));
  ASSERT_TRUE(session.note_set_up());
  EXPECT_EQ(read_profile_record(), ProfileRecord::kUnsaved);
  const std::string drawn = recorded_session();
  EXPECT_EQ(drawn.size(), 32u);
  EXPECT_EQ(drawn.find_first_not_of(kSessionDigits), std::string::npos);
  EXPECT_NE(drawn, kOtherToken);
  std::string name;
  EXPECT_FALSE(unsaved_session_here(name));

  ASSERT_TRUE(session.tie("work.ilhome"));
  EXPECT_EQ(marker(), "work.ilhome");
  EXPECT_EQ(read_bytes(token()), drawn);
  EXPECT_TRUE(marker_session_is_here());
  EXPECT_TRUE(unsaved_session_here(name));
  EXPECT_EQ(name, "work.ilhome");

  // The next unpack's start leaves nothing of this session's tie.
  UnpackSession next = UnpackSession::start(arch("work.ilhome").string());
  EXPECT_EQ(marker(), "");
  EXPECT_FALSE(fs::exists(token()));
  EXPECT_FALSE(unsaved_session_here(name));
  next.abandon();
  EXPECT_FALSE(markerExists());
  EXPECT_FALSE(fs::exists(token()));
}

TEST_F(SessionTest, StartThatCannotMakeTheMarkerLeavesNoOlderOne) {
  setArguments();
  write_bytes(arch(kMarkerName), "old.ilhome");
  write_bytes(token(), kOtherToken);
  io_fail_nth(IoFault::kOpen, 1);
  UnpackSession session = UnpackSession::start(arch("work.ilhome").string());
  io_clear_faults();
  EXPECT_FALSE(session.has_marker());
  EXPECT_FALSE(markerExists());
  EXPECT_FALSE(fs::exists(token()));
}

struct TieFault {
  const char* what;
  IoFault fault;
  long nth;  // counted from the tie: the token's calls come first, then the marker's
};

const TieFault kTieFaults[] = {
    {"token cannot be created", IoFault::kOpen, 1}, {"token cut short", IoFault::kWrite, 1},
    {"token not flushed", IoFault::kSync, 1},       {"token not closed", IoFault::kClose, 1},
    {"name cut short", IoFault::kWrite, 2},         {"name not flushed", IoFault::kSync, 2},
    {"marker not closed", IoFault::kClose, 2},
};

// A tie that cannot be done whole leaves no marker naming anything and no
// token: a pack must never take a profile for this archive's on the
// strength of half a tie.
TEST_F(SessionTest, TieThatFailsLeavesNothingNamed) {
  for (const TieFault& r : kTieFaults) {
    SCOPED_TRACE(r.what);
    freshStart();
    UnpackSession session = UnpackSession::start(arch("work.ilhome").string());
    ASSERT_TRUE(session.has_marker());
    ASSERT_TRUE(session.note_set_up());
    io_fail_nth(r.fault, r.nth);
    EXPECT_FALSE(session.tie("work.ilhome"));
    io_clear_faults();
    std::string name;
    EXPECT_NE(read_marker(name), Marker::kNamed);
    EXPECT_EQ(name, "");
    EXPECT_FALSE(fs::exists(token()));
    EXPECT_FALSE(unsaved_session_here(name));
  }
}

// What the record says, and what that allows for a profile that holds a
// file and no marker beside it.
struct RecordCase {
  const char* what;
  std::string bytes;  // "": no record
  bool may_be_replaced;
  bool unsaved;  // a burn asks first
  bool swapping;
};

const RecordCase kRecordCases[] = {
    {"no record: a browser's own profile", "", false, true, false},
    {"saved by an older version", "saved", true, false, false},
    {"saved with a note", "saved placed 99", true, false, false},
    {"wiped by a burn", "wiped", true, false, false},
    {"an unsaved session", std::string("unsaved\n") + kToken, false, true, false},
    {"a swap under way", std::string("swapping\n") + kToken, false, true, true},
    {"a record cut short", "sav", false, true, false},
    {"a record zeroed", std::string(4096, '\0'), false, true, false},
};

TEST_F(SessionTest, RecordDecidesWhatMayBeDoneWithTheProfile) {
  for (const RecordCase& r : kRecordCases) {
    SCOPED_TRACE(r.what);
    freshStart();
    write_bytes(profile() / "a.txt", "a");
    if (!r.bytes.empty()) write_bytes(record(), r.bytes);
    EXPECT_EQ(profile_may_be_replaced(), r.may_be_replaced);
    EXPECT_EQ(session_is_unsaved(false), r.unsaved);
    EXPECT_EQ(swap_was_under_way(), r.swapping);
    // A failed pack makes every one unsaved.
    EXPECT_TRUE(session_is_unsaved(true));
  }
}

TEST_F(SessionTest, OnlySavedAndWipedMayBeReplaced) {
  EXPECT_TRUE(profile_is_expendable(ProfileRecord::kSaved));
  EXPECT_TRUE(profile_is_expendable(ProfileRecord::kWiped));
  EXPECT_FALSE(profile_is_expendable(ProfileRecord::kUnknown));
  EXPECT_FALSE(profile_is_expendable(ProfileRecord::kUnsaved));
  EXPECT_FALSE(profile_is_expendable(ProfileRecord::kSwapping));
}

// Whether the profile may hold something no archive holds, by the marker and
// what the profile directory holds; the record says the profile was saved.
struct UnsavedCase {
  const char* what;
  std::optional<std::string> marker;
  int profile;  // 0 none, 1 empty directories only, 2 a file
  bool pack_failed;
  bool unsaved;
};

const UnsavedCase kUnsavedCases[] = {
    {"a saved profile", std::nullopt, 2, false, false},
    {"a marker naming an archive", "work.ilhome", 2, false, true},
    {"a marker naming an archive, no profile", "work.ilhome", 0, false, true},
    {"a marker trying to name a path", "..\\work.ilhome", 2, false, true},
    {"a marker of NUL bytes", std::string(3, '\0'), 2, false, true},
    {"an empty marker of an unpack under way", "", 2, false, false},
    {"the pack of this start failed", std::nullopt, 2, true, true},
    {"the pack failed, no profile", std::nullopt, 0, true, true},
    {"a profile of empty directories", std::nullopt, 1, false, false},
    {"no profile", std::nullopt, 0, false, false},
};

TEST_F(SessionTest, UnsavedSessionIsAskedAboutWhateverNoArchiveMayHold) {
  for (const UnsavedCase& r : kUnsavedCases) {
    SCOPED_TRACE(r.what);
    freshStart();
    write_bytes(record(), "saved");
    if (r.marker) write_bytes(arch(kMarkerName), *r.marker);
    if (r.profile >= 1) fs::create_directories(profile() / "empty" / "below");
    if (r.profile >= 2) write_bytes(profile() / "a.txt", "a");
    EXPECT_EQ(session_is_unsaved(r.pack_failed), r.unsaved);
  }
}

// The saved record's fingerprint against the profile as it is now: more or
// fewer files, another total size, or a file newer than the newest stored
// by more than the two seconds FAT rounds to, is a change; anything else is
// not.
struct ChangeCase {
  const char* what;
  const char* removed;  // a file removed; nullptr: none
  // A file written (below the profile), with its bytes and its time in
  // seconds after the newest the pack stored; a name ending in a slash is an
  // empty directory made. nullptr: none.
  const char* written;
  const char* bytes;
  long long seconds;
  bool changed;
};

const ChangeCase kChangeCases[] = {
    {"nothing", nullptr, nullptr, "", 0, false},
    {"a file written again one second later", nullptr, "a.txt", "AAAA", 1, false},
    {"a file written again two seconds later", nullptr, "a.txt", "AAAA", 2, false},
    {"a file written again three seconds later", nullptr, "a.txt", "AAAA", 3, true},
    {"a file written again a day later", nullptr, "a.txt", "AAAA", 86400, true},
    {"the older file written again, still older than the newest", nullptr, "sub/b.txt", "BB", -5,
     false},
    {"an empty file added", nullptr, "c.txt", "", 0, true},
    {"a file removed", "sub/b.txt", nullptr, "", 0, true},
    {"a file removed and another grown by its size", "sub/b.txt", "a.txt", "aaaaaa", 0, true},
    {"a file grown, its time kept", nullptr, "a.txt", "aaaaa", 0, true},
    {"a file added where the pack leaves files out", nullptr, "cache4/x.bin", "cache", 99999,
     false},
    {"an empty directory added", nullptr, "new/", "", 0, false},
};

TEST_F(SessionTest, ChangesSinceSavedAreSeenByTheFingerprint) {
  for (const ChangeCase& r : kChangeCases) {
    SCOPED_TRACE(r.what);
    freshStart();
    write_bytes(profile() / "a.txt", "aaaa");
    write_bytes(profile() / "sub" / "b.txt", "bb");
    set_time(profile() / "a.txt", 0);
    set_time(profile() / "sub" / "b.txt", -10);
    const std::optional<ProfileFingerprint> stored = profile_fingerprint();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (ProfileFingerprint{2, 6, kSavedMoment}));
    ASSERT_TRUE(write_fingerprinted_record(ProfileRecord::kSaved, *stored));
    ASSERT_TRUE(profile_may_be_replaced());

    if (r.removed != nullptr) fs::remove(profile() / r.removed);
    const std::string written = r.written != nullptr ? r.written : "";
    if (!written.empty() && written.back() == '/') {
      fs::create_directories(profile() / written);
    } else if (!written.empty()) {
      write_bytes(profile() / written, r.bytes);
      set_time(profile() / written, r.seconds);
    }
    EXPECT_EQ(profile_may_be_replaced(), !r.changed);
    EXPECT_EQ(session_is_unsaved(false), r.changed);
  }
}

// A saved record of an older version holds no fingerprint: it tells nothing
// of changes, and the profile counts as saved.
TEST_F(SessionTest, SavedRecordWithoutAFingerprintTellsNoChange) {
  setArguments();
  write_bytes(profile() / "a.txt", "a");
  write_bytes(record(), "saved");
  write_bytes(profile() / "b.txt", "added since");
  EXPECT_TRUE(profile_may_be_replaced());
  EXPECT_FALSE(session_is_unsaved(false));
}

// A file of the same size written again after the pack: only a time more
// than two seconds past the newest the pack stored makes it a change (FAT
// keeps times in steps of two seconds).
TEST_F(SessionTest, SavedProfileWithANewerFileIsChanged) {
  struct Row {
    int seconds_later;
    bool changed;
  };
  for (const Row& r : {Row{1, false}, Row{3, true}}) {
    SCOPED_TRACE(r.seconds_later);
    fresh();
    write_bytes(arch("work.ilhome"), make_archive({{"w.txt", "work"}}));
    startWith("work");
    ASSERT_EQ(run(kVerbUnpack), kExitDone);
    const auto stored = fs::last_write_time(profile() / "w.txt");
    ASSERT_EQ(run("arsip"), kExitDone);
    write_bytes(profile() / "w.txt", "WORK");
    fs::last_write_time(profile() / "w.txt", stored + std::chrono::seconds(r.seconds_later));
    face_->message_boxes.clear();
    face_->answer = tk::IDNO_;
    EXPECT_EQ(run("bakar"), kExitDone);
    EXPECT_EQ(face_->message_boxes.size(), r.changed ? 1u : 0u);
    EXPECT_EQ(read_bytes(profile() / "w.txt"), r.changed ? "WORK" : std::string(4096, '\0'));
  }
}

// A profile this program never handled: a profile directory, no record and
// no folder of the program's beside it.
enum class ProfileDir { kNone, kEmpty, kWithAFile, kPlainFile };

struct BrowsersOwnCase {
  const char* what;
  ProfileDir profile;
  // An entry beside the profile: a name ending in a slash is a folder, any
  // other a file of these bytes. nullptr: none.
  const char* beside;
  const char* bytes;
  bool browsers_own;
};

const BrowsersOwnCase kBrowsersOwnCases[] = {
    {"a profile alone", ProfileDir::kWithAFile, nullptr, "", true},
    {"a profile and the browser's history", ProfileDir::kWithAFile, "history.txt", "h", true},
    {"a folder only like the program's", ProfileDir::kWithAFile, "profiles/", "", true},
    {"a folder like the program's but for the blank", ProfileDir::kWithAFile, "profile(old)/", "",
     true},
    {"an empty profile directory", ProfileDir::kEmpty, nullptr, "", true},
    {"no profile directory", ProfileDir::kNone, "history.txt", "h", false},
    {"a profile that is a plain file", ProfileDir::kPlainFile, nullptr, "", false},
    {"a record beside it", ProfileDir::kWithAFile, kProfileRecordName, "saved", false},
    {"a record that cannot be read", ProfileDir::kWithAFile, kProfileRecordName, "", false},
    {"the rename check's folder", ProfileDir::kWithAFile, "profile (rename check)/", "", false},
    {"a profile moved aside", ProfileDir::kWithAFile,
     "profile (not saved, moved aside 2026-12-01 10.00)/", "", false},
    {"a folder of the program's in capitals", ProfileDir::kWithAFile, "PROFILE (REPLACED)/", "",
     false},
};

TEST_F(SessionTest, BrowsersOwnProfileHasNothingOfTheProgramsBesideIt) {
  for (const BrowsersOwnCase& r : kBrowsersOwnCases) {
    SCOPED_TRACE(r.what);
    freshStart();
    switch (r.profile) {
      case ProfileDir::kNone:
        break;
      case ProfileDir::kEmpty:
        fs::create_directories(profile());
        break;
      case ProfileDir::kWithAFile:
        write_bytes(profile() / "prefs.js", "mine");
        break;
      case ProfileDir::kPlainFile:
        write_bytes(profile(), "not a directory");
        break;
    }
    const std::string beside = r.beside != nullptr ? r.beside : "";
    if (!beside.empty() && beside.back() == '/') {
      fs::create_directories(root_ / "home" / beside);
    } else if (!beside.empty()) {
      write_bytes(root_ / "home" / beside, r.bytes);
    }
    EXPECT_EQ(profile_is_browsers_own(), r.browsers_own);
  }
}

// What a pack, or the keeping of an unsaved session, notes once it has
// stored the profile: the marker and its token go whatever it stored, and
// the record says saved only when every file was read.
struct SavedNote {
  const char* what;
  bool kept;  // the keeping of an unsaved session, not a pack
  bool unread;
  std::size_t carried;
  bool fingerprinted;
  // The record's bytes after: {size} for the archive's size, {fingerprint}
  // for the fingerprint line; {before} for the record left as it was.
  const char* after;
};

const SavedNote kSavedNotes[] = {
    {"a pack of every file", false, false, 0, true, "saved placed {size}{fingerprint}"},
    {"a pack that carried records over", false, false, 2, true, "saved{fingerprint}"},
    {"a pack without a fingerprint", false, false, 0, false, "saved placed {size}"},
    {"a pack that left a file unread", false, true, 0, true, "{before}"},
    {"a kept session", true, false, 0, true, "saved{fingerprint}"},
    {"a kept session that left a file unread", true, true, 0, true, "{before}"},
};

TEST_F(SessionTest, SavedNotesSaySavedOnlyForEveryFileRead) {
  for (const SavedNote& r : kSavedNotes) {
    SCOPED_TRACE(r.what);
    freshStart();
    write_bytes(profile() / "a.txt", "a");
    write_bytes(arch("work.ilhome"), make_archive({{"a.txt", "a"}}));
    write_bytes(arch(kMarkerName), "work.ilhome");
    write_bytes(token(), kToken);
    const std::string before = std::string("unsaved\n") + kToken;
    write_bytes(record(), before);
    PackReport report;
    if (r.unread) report.unread.push_back("b.txt");
    report.carried = r.carried;
    const std::optional<ProfileFingerprint> stored =
        r.fingerprinted ? profile_fingerprint() : std::nullopt;
    if (r.kept) {
      note_kept(report, stored);
    } else {
      note_pack_saved(arch("work.ilhome").string(), report, stored);
    }
    EXPECT_FALSE(markerExists());
    EXPECT_FALSE(fs::exists(token()));
    std::string want = r.after;
    if (want == "{before}") want = before;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{size}",
                                              std::to_string(fs::file_size(arch("work.ilhome")))},
          {"{fingerprint}", fingerprint_line(profile())}}) {
      const std::size_t at = want.find(key);
      if (at != std::string::npos) want.replace(at, key.size(), value);
    }
    EXPECT_EQ(read_bytes(record()), want);
  }
}

TEST_F(SessionTest, PackThatSavedTheProfileRecordsIt) {
  write_bytes(profile() / "a.txt", "a");
  write_bytes(arch(kMarkerName), "work.ilhome");
  EXPECT_EQ(run("arsip"), kExitDone);
  // Every record of the new archive is a file of the profile.
  EXPECT_EQ(read_bytes(record()), "saved placed " +
                                      std::to_string(fs::file_size(arch("work.ilhome"))) +
                                      fingerprint_line(profile()));
}

TEST_F(SessionTest, PackThatFailedLeavesTheRecord) {
  write_bytes(profile() / "a.txt", "a");
  write_bytes(arch(kMarkerName), "work.ilhome");
  write_bytes(record(), "unsaved");
  io_fail_nth(IoFault::kWrite, 1);
  EXPECT_EQ(run("arsip"), kExitDone);
  io_clear_faults();
  EXPECT_EQ(read_bytes(record()), "unsaved");
}

TEST_F(SessionTest, BurnRecordsTheWipeAfterZeroingTheRecord) {
  write_bytes(profile() / "a.txt", "private");
  write_bytes(record(), "saved");
  EXPECT_EQ(run("bakar"), kExitDone);
  EXPECT_TRUE(all_zero(read_bytes(profile() / "a.txt")));
  // With what the burn left, so that files written since tell.
  EXPECT_EQ(read_bytes(record()), "wiped" + fingerprint_line(profile()));
}

// A kept session is kept once: the marker no longer names it, so a start
// whose chooser is closed without a name does not keep it again and again
// until the stick is full.
TEST_F(SessionTest, KeptSessionIsKeptOnceAndRecordedAsSaved) {
  write_bytes(profile() / "a.txt", "session");
  write_bytes(arch("work.ilhome"), make_archive({{"a.txt", "stored"}}));
  write_bytes(arch(kMarkerName), "work.ilhome");
  for (int start = 0; start < 3; ++start) {
    answerChooser([](int) { tk::test::closeWindow(program().ids.chooser); });
    EXPECT_EQ(run("ekstrak"), kExitNoProfile);
  }
  int kept = 0;
  for (const auto& item : fs::directory_iterator(root_ / "arch")) {
    if (item.path().filename().string().find("(unsaved") != std::string::npos) ++kept;
  }
  EXPECT_EQ(kept, 1);
  EXPECT_FALSE(markerExists());
  EXPECT_EQ(read_bytes(record()), "saved" + fingerprint_line(profile()));
}

// A record that names a component no system allows: no unpack can put it
// on this computer, and every pack must keep it.
const std::string kHeldName = std::string(256, 'n');

struct UnpackNote {
  const char* what;
  std::vector<std::pair<std::string, std::string>> records;
  bool noted;  // whether the record notes the archive's size
};

void PrintTo(const UnpackNote& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class UnpackNotes : public SessionTest, public ::testing::WithParamInterface<UnpackNote> {};

// Only an unpack that put every record in the profile notes the archive,
// and a note an earlier unpack left never outlives the next one.
TEST_P(UnpackNotes, OnlyWhenEveryRecordIsPlaced) {
  const UnpackNote& u = GetParam();
  write_bytes(arch(kDefaultArchive), make_archive(u.records));
  write_bytes(record(), "saved placed 99");
  EXPECT_EQ(run("ekstrak"), kExitDone);
  const std::string size = std::to_string(fs::file_size(arch(kDefaultArchive)));
  EXPECT_EQ(read_bytes(record()), (u.noted ? "unsaved placed " + size : "unsaved") + "\n" +
                                      read_bytes(arch(kSessionName)));
}

const UnpackNote kUnpackNotes[] = {
    {"every record placed", {{"a.txt", "a"}, {"d/b.txt", "b"}}, true},
    {"a record held back", {{"a.txt", "a"}, {kHeldName, "held"}}, false},
    {"a record leading outside the profile", {{"a.txt", "a"}, {"../evil", "x"}}, false},
};
INSTANTIATE_TEST_SUITE_P(Archives, UnpackNotes, ::testing::ValuesIn(kUnpackNotes),
                         test_util::NameByWhat());

struct PackNote {
  const char* what;
  std::string before;  // the record's bytes before the pack; "" leaves none
  // From 0 on, the record ends with the archive's size plus this.
  int size_added;
  bool held_kept;
};

void PrintTo(const PackNote& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class PackNotes : public SessionTest, public ::testing::WithParamInterface<PackNote> {};

// The pack trusts the note only for the archive of the size noted; a record
// from an older unpack (no note), none at all, or a note of another size
// makes it look through the whole archive for records to keep.
TEST_P(PackNotes, SpareTheReadOnlyForTheArchiveNoted) {
  const PackNote& n = GetParam();
  const std::string archive = make_archive({{"ok.txt", "old"}, {kHeldName, "held"}});
  write_bytes(arch("v.ilhome"), archive);
  write_bytes(arch(kMarkerName), "v.ilhome");
  write_bytes(profile() / "ok.txt", "new");
  std::string before = n.before;
  if (n.size_added >= 0) before += std::to_string(archive.size() + n.size_added);
  if (!before.empty()) write_bytes(record(), before);
  EXPECT_EQ(run("arsip"), kExitDone);
  std::vector<std::pair<std::string, std::string>> expected = {{"ok.txt", "new"}};
  if (n.held_kept) expected.emplace_back(kHeldName, "held");
  EXPECT_EQ(read_bytes(arch("v.ilhome")), make_archive(expected));
  // A pack that carried a record over notes nothing: the next one reads too.
  const std::string written = std::to_string(fs::file_size(arch("v.ilhome")));
  EXPECT_EQ(read_bytes(record()),
            (n.held_kept ? "saved" : "saved placed " + written) + fingerprint_line(profile()));
}

const PackNote kPackNotes[] = {
    {"no record", "", -1, true},
    {"older unpack without a note", "unsaved", -1, true},
    {"note of an archive since replaced", "unsaved placed ", 1, true},
    {"note cut short", "unsaved placed ", -1, true},
    {"note of this archive", "unsaved placed ", 0, false},
};
INSTANTIATE_TEST_SUITE_P(Records, PackNotes, ::testing::ValuesIn(kPackNotes),
                         test_util::NameByWhat());

// The whole way a user goes: an unpack that holds a record back leaves no
// note, so the pack after it keeps that record.
TEST_F(SessionTest, RecordHeldBackAtUnpackIsKeptByThePack) {
  write_bytes(arch(kDefaultArchive), make_archive({{"a.txt", "a"}, {kHeldName, "held"}}));
  EXPECT_EQ(run("ekstrak"), kExitDone);
  write_bytes(profile() / "a.txt", "changed");
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)),
            make_archive({{"a.txt", "changed"}, {kHeldName, "held"}}));
}

}  // namespace
