// Keeping a session that was never saved: the start of an unpack that finds
// such a session, and a session moved aside that goes back to its stick.
#include <algorithm>

#include "main/session.h"
#include "main/swap.h"
#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

constexpr LocalTime kWhen{2026, 12, 10, 14, 5, 9};

constexpr char kKeptWork[] = "work (unsaved 2026-12-10 14.05).ilhome";

class KeepTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_process.now = kWhen;
  }
  // The changed profile of a session whose pack never ran.
  void changeProfile() {
    write_bytes(profile() / "a.txt", "changed in the session");
    write_bytes(profile() / "mail" / "new.txt", std::string(70000, 'n'));
  }
  std::string keptText(const std::string& archive, const std::string& kept) const {
    return "The last session with " + archive + " was never saved.\n\nIt has been kept as " + kept +
           " in " + arch_ + ".";
  }
  // Archives in the archive directory whose name says they keep a session.
  std::vector<std::string> keptArchives() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root_ / "arch")) {
      const std::string name = item.path().filename().string();
      if (name.find("(unsaved") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The session's profile is packed before anything changes it, the user is
// told where it went, and the unpack then goes on as it always does.
TEST_F(KeepTest, SessionThatWasNeverSavedIsKeptBeforeTheUnpack) {
  struct Case {
    const char* archive;
    bool chooser;  // default.ilhome is taken without asking
  };
  const Case cases[] = {{"work.ilhome", true}, {"default.ilhome", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    fs::remove_all(root_ / "home");
    fs::remove_all(root_ / "arch");
    const std::string stored = make_archive({{"a.txt", "as stored"}, {"b.txt", "b"}});
    write_bytes(arch(c.archive), stored);
    startWith(c.chooser ? "work" : nullptr);
    ASSERT_EQ(run("ekstrak"), kExitDone);
    ASSERT_EQ(marker(), c.archive);
    changeProfile();
    const auto session = files_below(profile());

    bool chooser_opened = false;
    bool box_before_chooser = false;
    answerChooser([&](int) {
      chooser_opened = true;
      // The kept archive is the newest, and so the one selected: pick the other.
      tk::test::typeText(ids().list, "work");
      tk::test::click(ids().start);
    });
    face_->on_message_box = [&](const tk::test::MessageBoxShown&) {
      box_before_chooser = !chooser_opened;
    };
    face_->message_boxes.clear();
    EXPECT_EQ(run("ekstrak"), kExitDone);
    face_->on_message_box = nullptr;
    const std::string stem = std::string(c.archive).substr(0, std::string(c.archive).find('.'));
    const std::string kept = stem + " (unsaved 2026-12-10 14.05).ilhome";
    EXPECT_EQ(keptArchives(), std::vector<std::string>{kept});
    EXPECT_EQ(archiveHolds(arch(kept)), session);
    EXPECT_EQ(face_->message_boxes,
              (std::vector<tk::test::MessageBoxShown>{{keptText(c.archive, kept), "Warning", 0}}));
    EXPECT_TRUE(box_before_chooser);
    EXPECT_EQ(chooser_opened, c.chooser);
    // Then the chosen archive's content, and its name in the marker.
    EXPECT_EQ(read_bytes(profile() / "a.txt"), "as stored");
    EXPECT_EQ(read_bytes(profile() / "b.txt"), "b");
    EXPECT_EQ(marker(), c.archive);
    EXPECT_EQ(read_bytes(arch(c.archive)), stored);
  }
}

// Only a marker naming an archive and a profile directory holding a file
// mean a session that was never saved.
TEST_F(KeepTest, NothingIsKeptWithoutAnUnsavedSession) {
  struct Case {
    const char* what;
    const char* marker;  // nullptr: none
    bool profile_file;
    bool profile_dir;
  };
  const Case cases[] = {
      {"unpack that did not finish (empty marker)", "", true, true},
      {"no marker", nullptr, true, true},
      {"marker that is no bare name", "..\\x.ilhome", true, true},
      {"profile directory without a file", "work.ilhome", false, true},
      {"no profile directory", "work.ilhome", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "home");
    fs::remove_all(root_ / "arch");
    const std::string stored = make_archive({{"a.txt", "as stored"}});
    write_bytes(arch(kDefaultArchive), stored);
    if (c.marker != nullptr) write_bytes(arch(kMarkerName), c.marker);
    if (c.profile_dir) fs::create_directories(profile() / "empty" / "below");
    if (c.profile_file) write_bytes(profile() / "a.txt", "session");
    // A pack saved it: the unpack replaces it without keeping or moving it.
    write_bytes(root_ / "home" / kProfileRecordName, "saved");
    face_->message_boxes.clear();
    EXPECT_EQ(run("ekstrak"), kExitDone);
    EXPECT_TRUE(keptArchives().empty());
    EXPECT_TRUE(face_->message_boxes.empty());
    EXPECT_EQ(read_bytes(profile() / "a.txt"), "as stored");
    EXPECT_EQ(marker(), kDefaultArchive);
  }
}

// A session that cannot be kept stops the start: the unpack would overwrite
// its only copy, and a launcher must not start the browser on it. A stick
// whose file system cannot hold a file of the session's size is named as the
// reason, as no retry there can help.
struct KeepFailure {
  const char* what;
  long write_fault;      // the n-th write fails as on a full disk; 0: none
  long long file_limit;  // the largest file the stick holds; negative: none
  const char* reason;    // the message's last paragraph, if any
};

// Stands for the system's own words for a full disk.
constexpr char kDiskFull[] = "(the disk is full)";

class KeepFailures : public KeepTest, public ::testing::WithParamInterface<KeepFailure> {};

TEST_P(KeepFailures, StopTheStart) {
  const KeepFailure& c = GetParam();
  const std::string stored = make_archive({{"a.txt", "as stored"}});
  write_bytes(arch(kDefaultArchive), stored);
  write_bytes(arch(kMarkerName), kDefaultArchive);
  changeProfile();
  const auto session = files_below(profile());
  if (c.write_fault > 0) io_fail_nth(IoFault::kWrite, c.write_fault);
  io_limit_file_size(c.file_limit);
  EXPECT_EQ(run("ekstrak"), kExitNoProfile);
  io_clear_faults();
  std::string text = "Failed to save profile.\n\nProfile dir = " + home_ + "\nProfile file = " +
                     (fs::path(arch_) / "default (unsaved 2026-12-10 14.05).ilhome").string();
  if (c.reason == kDiskFull) {
    text += reason_of(IoFault::kWrite);
  } else if (*c.reason != '\0') {
    text += std::string("\n\n") + c.reason;
  }
  EXPECT_EQ(face_->message_boxes, (std::vector<tk::test::MessageBoxShown>{{text, "Error", 0}}));
  EXPECT_EQ(files_below(profile()), session);
  EXPECT_EQ(marker(), kDefaultArchive);
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), stored);
  // Nothing but the archive, the marker and the lock.
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(root_ / "arch")) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{kDefaultArchive, kMarkerName, kLockName}));
}

const KeepFailure kKeepFailures[] = {
    {"disk full", 1, -1, kDiskFull},
    {"file too large for the stick", 0, 8, kTooLargeReason},
};
INSTANTIATE_TEST_SUITE_P(Causes, KeepFailures, ::testing::ValuesIn(kKeepFailures),
                         test_util::NameByWhat());

// A file that has the kept archive's name is never replaced: it may be the
// session kept a minute earlier.
TEST_F(KeepTest, FileOfTheSameNameIsNeverReplaced) {
  write_bytes(arch("work.ilhome"), make_archive({{"a.txt", "as stored"}}));
  write_bytes(arch(kMarkerName), "work.ilhome");
  write_bytes(arch(kKeptWork), "kept before");
  changeProfile();
  const auto session = files_below(profile());
  startWith("work");
  EXPECT_EQ(run("ekstrak"), kExitDone);
  const std::string second = "work (unsaved 2026-12-10 14.05) 2.ilhome";
  EXPECT_EQ(read_bytes(arch(kKeptWork)), "kept before");
  EXPECT_EQ(archiveHolds(arch(second)), session);
  ASSERT_FALSE(face_->message_boxes.empty());
  EXPECT_EQ(face_->message_boxes.front().text, keptText("work.ilhome", second));
}

// The keep step stores on a stick only the session its marker's unpack set
// up. A profile another unpack put in its place (another stick's session),
// or one in a home where that session never was, is never copied onto the
// stick: it is moved aside on this computer like any profile nothing saved.
// The stick's own session, moved aside by that other unpack, goes home.
struct ForeignProfile {
  const char* what;
  // Where the stick's own session was unpacked: this home or another.
  bool session_here;
};

void PrintTo(const ForeignProfile& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class ForeignProfiles : public KeepTest, public ::testing::WithParamInterface<ForeignProfile> {};

TEST_P(ForeignProfiles, AreNeverKeptOnTheStick) {
  const ForeignProfile& r = GetParam();
  const std::string stored = make_archive({{"a.txt", "as stored"}});
  write_bytes(arch(kDefaultArchive), stored);
  const std::string elsewhere = (root_ / "home2").string();
  const std::string session_home = r.session_here ? home_ : elsewhere;
  EXPECT_EQ(runArgs({"ekstrak", session_home, arch_}), kExitDone);
  write_bytes(fs::path(session_home) / "profile" / "a.txt", "this stick's session");
  // Another stick's session in this home, never saved.
  const std::string stick_b = (root_ / "stickB").string();
  write_bytes(fs::path(stick_b) / kDefaultArchive, make_archive({{"b.txt", "B"}}));
  EXPECT_EQ(runArgs({"ekstrak", home_, stick_b}), kExitDone);
  write_bytes(profile() / "b.txt", "B's session");
  const auto foreign = files_below(profile());

  face_->message_boxes.clear();
  EXPECT_EQ(run("ekstrak"), kExitDone);
  // This stick's own session, moved aside by B's unpack, went home to this
  // stick first; B's never does.
  if (r.session_here) {
    const std::string kept = "default (unsaved 2026-12-10 14.05).ilhome";
    EXPECT_EQ(keptArchives(), std::vector<std::string>{kept});
    EXPECT_EQ(
        archiveHolds(arch(kept)),
        (std::vector<std::pair<std::string, std::string>>{{"a.txt", "this stick's session"}}));
  } else {
    EXPECT_EQ(keptArchives(), std::vector<std::string>{});
  }
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), stored);
  EXPECT_EQ(files_below(profile()),
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "as stored"}}));
  // B's session is on this computer still, moved aside, and said so.
  const fs::path aside = root_ / "home" / aside_name(kWhen, 1);
  EXPECT_EQ(files_below(aside), foreign);
  ASSERT_EQ(face_->message_boxes.size(), r.session_here ? 2u : 1u);
  EXPECT_EQ(face_->message_boxes.back().title, "Warning");
  EXPECT_NE(face_->message_boxes.back().text.find(aside.string()), std::string::npos);
}

const ForeignProfile kForeignProfiles[] = {
    {"another stick unpacked over the session", true},
    {"the session was in another home", false},
};
INSTANTIATE_TEST_SUITE_P(Sticks, ForeignProfiles, ::testing::ValuesIn(kForeignProfiles),
                         test_util::NameByWhat());

}  // namespace

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

constexpr char kKeptDefault[] = "default (unsaved 2026-12-10 14.05).ilhome";
const Files kSessionOfA = {{"s.txt", "A's session"}};

// Stick A's session, never saved, that stick B's unpack moved aside in
// this home, goes back to stick A at the next start with it, whatever the
// verb: kept there as an unsaved session is, and gone from the home.
class GoingHome : public KeepTest {
 public:
  using ProgramTest::face_;
  using ProgramTest::run;
  fs::path stickA() const { return root_ / "stickA"; }
  fs::path home() const { return root_ / "home"; }
  fs::path firstAside() const { return home() / aside_name(kWhen, 1); }
  fs::path noteOf(const fs::path& folder) const {
    return fs::path(folder.string() + kAsideTokenEnding);
  }
  std::vector<std::string> keptOnA() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(stickA())) {
      const std::string name = item.path().filename().string();
      if (name.find("(unsaved") != std::string::npos) names.push_back(name);
    }
    return names;
  }
  int runA(const char* verb) { return runArgs({verb, home_, stickA().string()}); }
  std::string goneHomeText(const fs::path& folder) const {
    return "The last session with default.ilhome was never saved, and the profile of another "
           "stick took its place in " +
           home().string() + ".\n\nIt has been kept as " + std::string(kKeptDefault) + " in " +
           stickA().string() + ", and its folder " + folder.string() +
           " has been removed from this computer.";
  }
  // A's session in this home, then B's unpack over it.
  void sessionOfAMovedAside() {
    write_bytes(stickA() / kDefaultArchive, make_archive({{"s.txt", "A stored"}}));
    ASSERT_EQ(runA(kVerbUnpack), kExitDone);
    write_bytes(profile() / "s.txt", "A's session");
    write_bytes(arch(kDefaultArchive), make_archive({{"b.txt", "B"}}));
    ASSERT_EQ(run(kVerbUnpack), kExitDone);
    write_bytes(profile() / "b.txt", "B's session");
    ASSERT_EQ(files_below(firstAside()), kSessionOfA);
    ASSERT_TRUE(fs::is_regular_file(noteOf(firstAside())));
    token_of_a_ = read_bytes(noteOf(firstAside()));
    face_->message_boxes.clear();
  }
  // The token of A's session, as its note held it.
  std::string token_of_a_;
};

struct HomeComing {
  const char* what;
  // What stick B does in the home after its unpack, before A comes back.
  void (*meanwhile)(GoingHome& t);
  // A's verb.
  const char* verb;
  // The folder that held A's session by then; empty for the one B's unpack
  // moved it to.
  const char* folder;
};

void PrintTo(const HomeComing& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class HomeComings : public GoingHome, public ::testing::WithParamInterface<HomeComing> {};

TEST_P(HomeComings, KeepTheSessionOnItsStickAndLeaveTheHome) {
  const HomeComing& r = GetParam();
  sessionOfAMovedAside();
  r.meanwhile(*this);
  const std::string archive_of_a = read_bytes(stickA() / kDefaultArchive);
  const Files profile_before = files_below(profile());
  face_->message_boxes.clear();
  face_->answer = tk::IDYES_;

  EXPECT_EQ(runA(r.verb), kExitDone);
  EXPECT_EQ(keptOnA(), std::vector<std::string>{kKeptDefault});
  EXPECT_EQ(archiveHolds(stickA() / kKeptDefault), kSessionOfA);
  EXPECT_EQ(read_bytes(stickA() / kDefaultArchive), archive_of_a);
  ASSERT_FALSE(face_->message_boxes.empty());
  EXPECT_EQ(face_->message_boxes.front().text,
            goneHomeText(*r.folder == '\0' ? firstAside() : home() / r.folder));
  EXPECT_EQ(face_->message_boxes.front().title, "Warning");
  // Kept once: no marker of A's names a session here any more, and no
  // folder or note of that session is left in the home.
  for (const std::string& name : ownNamesInHome()) {
    SCOPED_TRACE(name);
    if (fs::is_directory(home() / name)) {
      EXPECT_NE(files_below(home() / name), kSessionOfA);
    } else {
      EXPECT_NE(read_bytes(home() / name), token_of_a_);
    }
  }
  if (std::string(r.verb) != kVerbUnpack) {
    EXPECT_FALSE(fs::exists(stickA() / kMarkerName));
    EXPECT_FALSE(fs::exists(stickA() / kSessionName));
  }
  // The profile there, B's, is no business of A's pack.
  if (std::string(r.verb) == kVerbPack) {
    EXPECT_EQ(files_below(profile()), profile_before);
  }
  // The next start with A finds nothing more to keep.
  face_->message_boxes.clear();
  EXPECT_EQ(runA(kVerbPack), kExitDone);
  EXPECT_EQ(keptOnA(), std::vector<std::string>{kKeptDefault});
}

const HomeComing kHomeComings[] = {
    {"unpack right after", [](GoingHome&) {}, kVerbUnpack, ""},
    {"pack right after", [](GoingHome&) {}, kVerbPack, ""},
    {"burn right after", [](GoingHome&) {}, kVerbBurn, ""},
    {"unpack after B saved its own", [](GoingHome& t) { EXPECT_EQ(t.run(kVerbPack), kExitDone); },
     kVerbUnpack, ""},
    {"pack after B's burn kept the folder for good",
     [](GoingHome& t) {
       t.face_->answer = tk::IDNO_;
       EXPECT_EQ(t.run("arsipbakar"), kExitDone);
       // The note followed the folder to its new name.
       EXPECT_FALSE(fs::exists(t.firstAside()));
       const std::string kept = "profile (kept, not saved, moved aside 2026-12-10 14.05)";
       EXPECT_EQ(files_below(t.home() / kept), kSessionOfA);
       EXPECT_TRUE(fs::is_regular_file(t.noteOf(t.home() / kept)));
       // And the next burn spares it without a question.
       t.face_->message_boxes.clear();
       EXPECT_EQ(t.run(kVerbBurn), kExitDone);
       EXPECT_EQ(t.face_->message_boxes, std::vector<tk::test::MessageBoxShown>{});
       EXPECT_EQ(files_below(t.home() / kept), kSessionOfA);
     },
     kVerbPack, "profile (kept, not saved, moved aside 2026-12-10 14.05)"},
};
INSTANTIATE_TEST_SUITE_P(Starts, HomeComings, ::testing::ValuesIn(kHomeComings),
                         test_util::NameByWhat());

// A burn the user allowed wiped the folder, its note with it: nothing of
// the session is left to go home, and A starts as any stick does.
TEST_F(GoingHome, WipedFolderHasNothingToTakeHome) {
  sessionOfAMovedAside();
  face_->answer = tk::IDYES_;
  EXPECT_EQ(run("arsipbakar"), kExitDone);
  const std::string archive_of_a = read_bytes(stickA() / kDefaultArchive);
  face_->message_boxes.clear();
  EXPECT_EQ(runA(kVerbUnpack), kExitDone);
  EXPECT_EQ(keptOnA(), std::vector<std::string>{});
  EXPECT_EQ(read_bytes(stickA() / kDefaultArchive), archive_of_a);
  EXPECT_EQ(files_below(profile()), (Files{{"s.txt", "A stored"}}));
}

// Where the stick cannot take the session, nothing changes: the unpack
// stops before it could forget the marker that leads the session home,
// and the next start tries again.
TEST_F(GoingHome, StickThatCannotTakeItStopsTheUnpack) {
  sessionOfAMovedAside();
  const Files profile_of_b = files_below(profile());
  const std::string marker = read_bytes(stickA() / kMarkerName);
  io_fail_nth(IoFault::kWrite, 1);
  EXPECT_EQ(runA(kVerbUnpack), kExitNoProfile);
  io_clear_faults();
  EXPECT_EQ(keptOnA(), std::vector<std::string>{});
  EXPECT_EQ(files_below(firstAside()), kSessionOfA);
  EXPECT_TRUE(fs::is_regular_file(noteOf(firstAside())));
  EXPECT_EQ(read_bytes(stickA() / kMarkerName), marker);
  EXPECT_EQ(files_below(profile()), profile_of_b);
  ASSERT_FALSE(face_->message_boxes.empty());
  EXPECT_EQ(face_->message_boxes.front().title, "Error");
  // A pack with A meanwhile keeps the marker too.
  face_->message_boxes.clear();
  io_fail_nth(IoFault::kWrite, 1);
  EXPECT_EQ(runA(kVerbPack), kExitDone);
  io_clear_faults();
  EXPECT_EQ(read_bytes(stickA() / kMarkerName), marker);
  EXPECT_EQ(files_below(firstAside()), kSessionOfA);

  face_->message_boxes.clear();
  EXPECT_EQ(runA(kVerbUnpack), kExitDone);
  EXPECT_EQ(keptOnA(), std::vector<std::string>{kKeptDefault});
  EXPECT_EQ(archiveHolds(stickA() / kKeptDefault), kSessionOfA);
}

}  // namespace
