// What a first start and a burn do with what no archive holds: a browser's
// own profile is adopted by a new name, a changed profile is never taken for
// a saved one, and the burn asks before it wipes anything no archive holds.
#include "main/swap.h"
#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Boxes = std::vector<tk::test::MessageBoxShown>;

class FirstStartTest : public ProgramTest {
 public:
  using ProgramTest::arch;
  using ProgramTest::face_;
  using ProgramTest::home_;
  using ProgramTest::profile;
  using ProgramTest::run;
  using ProgramTest::runArgs;
  using ProgramTest::startWith;

  fs::path home() const { return root_ / "home"; }
  fs::path aside(int counter = 1) const { return home() / aside_name(g_process.now, counter); }
  fs::path kept(int counter = 1) const {
    const std::string name = aside(counter).filename().string();
    return home() / (kKeptAsidePrefix + name.substr(std::string(kMovedAsidePrefix).size()));
  }
  int unpackWith(const char* name) {
    startWith(name);
    return run(kVerbUnpack);
  }
};

const Files kBrowsers = {{"bookmarks.json", "my bookmarks"}, {"cookies.db", "my cookies"}};

void browser_profile(FirstStartTest& t) {
  for (const auto& [name, bytes] : kBrowsers) write_bytes(t.profile() / name, bytes);
}

// An unpack's story: the home brought to the moment of the unpack, the
// unpack itself, then what the profile and the folders beside it hold.
struct UnpackStory {
  const char* what;
  void (*before)(FirstStartTest& t);
  const char* typed;  // the name typed in the chooser
  Files profile;
  Files aside;  // what was moved aside; empty for nothing
};

void PrintTo(const UnpackStory& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class UnpackStories : public FirstStartTest, public ::testing::WithParamInterface<UnpackStory> {};

TEST_P(UnpackStories, KeepWhatNoArchiveHolds) {
  const UnpackStory& r = GetParam();
  r.before(*this);
  face_->message_boxes.clear();
  ASSERT_EQ(unpackWith(r.typed), kExitDone);
  EXPECT_EQ(files_below(profile()), r.profile);
  if (r.aside.empty()) {
    EXPECT_EQ(ownNamesInHome(), std::vector<std::string>{});
    EXPECT_EQ(face_->message_boxes, Boxes{});
  } else {
    EXPECT_EQ(ownNamesInHome(), std::vector<std::string>{aside().filename().string()});
    EXPECT_EQ(files_below(aside()), r.aside);
    EXPECT_EQ(face_->message_boxes, (Boxes{{movedAsideText(aside()), "Warning", 0}}));
  }
  // The next pack stores the profile there under the name typed, and a
  // burn then wipes it without a question when nothing was moved aside.
  face_->message_boxes.clear();
  ASSERT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(archiveHolds(arch(std::string(r.typed) + kArchiveExtension)), r.profile);
  EXPECT_EQ(face_->message_boxes, Boxes{});
  if (!r.aside.empty()) return;
  EXPECT_EQ(run("bakar"), kExitDone);
  EXPECT_EQ(face_->message_boxes, Boxes{});
  for (const auto& [name, bytes] : files_below(profile())) EXPECT_TRUE(all_zero(bytes)) << name;
}

const UnpackStory kUnpackStories[] = {
    {"a new name over a browser's own profile", browser_profile, "default", kBrowsers, {}},
    {"a new name over a profile whose record cannot be read",
     [](FirstStartTest& t) {
       browser_profile(t);
       write_bytes(t.home() / kProfileRecordName, "sav");
     },
     "default",
     {},
     kBrowsers},
    {"a new name over a profile beside a folder of the program's",
     [](FirstStartTest& t) {
       browser_profile(t);
       fs::create_directories(t.home() / kReplacedName);
     },
     "default",
     {},
     kBrowsers},
    {"an existing archive over a browser's own profile",
     [](FirstStartTest& t) {
       browser_profile(t);
       write_bytes(t.arch("work.ilhome"), make_archive({{"w.txt", "work"}}));
     },
     "work",
     {{"w.txt", "work"}},
     kBrowsers},
    {"a new name after a saved session",
     [](FirstStartTest& t) {
       write_bytes(t.arch("work.ilhome"), make_archive({{"w.txt", "work"}}));
       t.unpackWith("work");
       t.run("arsip");
     },
     "fresh",
     {},
     {}},
    {"a new name over a saved profile changed since",
     [](FirstStartTest& t) {
       write_bytes(t.arch("work.ilhome"), make_archive({{"w.txt", "work"}}));
       t.unpackWith("work");
       t.run("arsip");
       write_bytes(t.profile() / "w.txt", "changed after the pack");
     },
     "fresh",
     {},
     {{"w.txt", "changed after the pack"}}},
    {"a new name over a saved profile with a file added since",
     [](FirstStartTest& t) {
       write_bytes(t.arch("work.ilhome"), make_archive({{"w.txt", "work"}}));
       t.unpackWith("work");
       t.run("arsip");
       write_bytes(t.profile() / "new.txt", "");
     },
     "fresh",
     {},
     {{"new.txt", ""}, {"w.txt", "work"}}},
    {"a new name over a wiped profile written in since",
     [](FirstStartTest& t) {
       write_bytes(t.arch("work.ilhome"), make_archive({{"w.txt", "work"}}));
       t.unpackWith("work");
       t.run("arsipbakar");
       // The browser started again without an unpack.
       write_bytes(t.profile() / "new.txt", "after the burn");
     },
     "fresh",
     {},
     {{"new.txt", "after the burn"}, {"w.txt", std::string(4096, '\0')}}},
};
INSTANTIATE_TEST_SUITE_P(FirstStarts, UnpackStories, ::testing::ValuesIn(kUnpackStories),
                         test_util::NameByWhat());

// The burn's one question about everything no archive holds.
struct BurnStory {
  const char* what;
  void (*before)(FirstStartTest& t);
  int answer;
  // The question's text, with {profile} and {aside} for the paths.
  const char* question;
  // After the burn: whether the profile and the folder moved aside still
  // hold their bytes, and whether that folder was kept for good.
  bool profile_kept;
  bool aside_kept;
};

void PrintTo(const BurnStory& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class BurnStories : public FirstStartTest, public ::testing::WithParamInterface<BurnStory> {
 public:
  std::string question(const char* text) const {
    std::string q = text;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{profile}", profile().string()},
          {"{aside}", aside().string()}}) {
      for (std::size_t at = q.find(key); at != std::string::npos; at = q.find(key)) {
        q.replace(at, key.size(), value);
      }
    }
    return q;
  }
};

// Stick A's session, never saved, moved aside by stick B's unpack; B's
// session then saved by B's pack.
void aside_by_another_stick(FirstStartTest& t) {
  const std::string stick_a = (t.home().parent_path() / "stickA").string();
  write_bytes(fs::path(stick_a) / "a.ilhome", make_archive({{"a.txt", "A stored"}}));
  t.startWith("a");
  ASSERT_EQ(t.runArgs({kVerbUnpack, t.home_, stick_a}), kExitDone);
  write_bytes(t.profile() / "a.txt", "A's session");
  write_bytes(t.arch("b.ilhome"), make_archive({{"b.txt", "B stored"}}));
  ASSERT_EQ(t.unpackWith("b"), kExitDone);
  ASSERT_EQ(t.run("arsip"), kExitDone);
}

void aside_and_unsaved(FirstStartTest& t) {
  aside_by_another_stick(t);
  write_bytes(t.profile() / "b.txt", "B changed after the pack");
}

constexpr char kAsideOnly[] =
    "Wiping the home directory would destroy these, which no profile file holds:\n{aside}\n\n"
    "Wipe them anyway?\n\nNo keeps the folders moved aside for good, as they are: no burn will "
    "wipe them or ask about them again. Everything else is wiped.";
constexpr char kAsideAndProfile[] =
    "Wiping the home directory would destroy these, which no profile file holds:\n{profile} (the "
    "profile: not saved by any pack)\n{aside}\n\nWipe them anyway?\n\nNo leaves every file as it "
    "is, and keeps the folders moved aside for good: no burn will wipe them or ask about them "
    "again.";
constexpr char kSessionOnly[] =
    "The last session was not saved: some of its files may exist nowhere but here.\n\n"
    "Wipe it anyway?";

const BurnStory kBurnStories[] = {
    {"a folder moved aside, No", aside_by_another_stick, tk::IDNO_, kAsideOnly, false, true},
    {"a folder moved aside, Yes", aside_by_another_stick, tk::IDYES_, kAsideOnly, false, false},
    {"a folder moved aside and a changed profile, No", aside_and_unsaved, tk::IDNO_,
     kAsideAndProfile, true, true},
    {"a folder moved aside and a changed profile, Yes", aside_and_unsaved, tk::IDYES_,
     kAsideAndProfile, false, false},
    {"a browser's own profile, No", browser_profile, tk::IDNO_, kSessionOnly, true, false},
    {"a browser's own profile, the box closed", browser_profile, 0, kSessionOnly, true, false},
};

TEST_P(BurnStories, AskOnceAndKeepWhatNoSays) {
  const BurnStory& r = GetParam();
  r.before(*this);
  const Files in_profile = files_below(profile());
  const std::string record = read_bytes(home() / kProfileRecordName);
  const bool had_aside = fs::exists(aside());
  const Files aside_files = had_aside ? files_below(aside()) : Files{};
  face_->message_boxes.clear();
  face_->answer = r.answer;
  EXPECT_EQ(run("bakar"), kExitDone);
  EXPECT_EQ(face_->message_boxes,
            (Boxes{{question(r.question), "Warning", tk::MB_YESNO_ | tk::MB_DEFBUTTON2_}}));
  if (r.profile_kept) {
    EXPECT_EQ(files_below(profile()), in_profile);
    EXPECT_EQ(read_bytes(home() / kProfileRecordName), record);
  } else {
    for (const auto& [name, bytes] : files_below(profile())) EXPECT_TRUE(all_zero(bytes)) << name;
  }
  if (!had_aside) return;
  if (r.aside_kept) {
    // Kept for good: under its new name, untouched, never asked about again.
    EXPECT_FALSE(fs::exists(aside()));
    EXPECT_EQ(files_below(kept()), aside_files);
    face_->message_boxes.clear();
    face_->answer = tk::IDYES_;
    EXPECT_EQ(run("bakar"), kExitDone);
    EXPECT_EQ(files_below(kept()), aside_files);
    for (const auto& [name, bytes] : files_below(profile())) EXPECT_TRUE(all_zero(bytes)) << name;
    if (!r.profile_kept) {
      EXPECT_EQ(face_->message_boxes, Boxes{});
    }
  } else {
    // Wiped: under a name that says so, and never asked about again.
    EXPECT_FALSE(fs::exists(aside()));
    const fs::path wiped = home() / ("profile (wiped, moved aside " +
                                     aside().filename().string().substr(
                                         std::string("profile (not saved, moved aside ").size()));
    ASSERT_TRUE(fs::is_directory(wiped));
    for (const auto& [name, bytes] : files_below(wiped)) EXPECT_TRUE(all_zero(bytes)) << name;
    face_->message_boxes.clear();
    EXPECT_EQ(run("bakar"), kExitDone);
    EXPECT_EQ(face_->message_boxes, Boxes{});
  }
}

INSTANTIATE_TEST_SUITE_P(Questions, BurnStories, ::testing::ValuesIn(kBurnStories),
                         test_util::NameByWhat());

// The launcher's day: unpack, a browser writing, pack, burn, three times
// over; and two sticks taking turns on one home. No box, nothing moved.
TEST_F(FirstStartTest, DailyCyclesAskNothingAndMoveNothing) {
  const fs::path stick_b = root_ / "stickB";
  write_bytes(arch(kDefaultArchive), make_archive({{"prefs.js", "day 0"}}));
  write_bytes(stick_b / kDefaultArchive, make_archive({{"b.js", "B day 0"}}));
  for (int day = 1; day <= 3; ++day) {
    SCOPED_TRACE(day);
    const std::string today = "day " + std::to_string(day);
    ASSERT_EQ(run(kVerbUnpack), kExitDone);
    write_bytes(profile() / "prefs.js", today);
    write_bytes(profile() / ("history" + std::to_string(day)), today);
    const Files written = files_below(profile());
    ASSERT_EQ(run("arsip"), kExitDone);
    EXPECT_EQ(archiveHolds(arch(kDefaultArchive)), written);
    ASSERT_EQ(run("bakar"), kExitDone);
    // Stick B's turn on the same home.
    ASSERT_EQ(runArgs({kVerbUnpack, home_, stick_b.string()}), kExitDone);
    write_bytes(profile() / "b.js", "B " + today);
    const Files b_written = files_below(profile());
    ASSERT_EQ(runArgs({"arsipbakar", home_, stick_b.string()}), kExitDone);
    EXPECT_EQ(archiveHolds(stick_b / kDefaultArchive), b_written);
    EXPECT_EQ(face_->message_boxes, Boxes{});
    EXPECT_EQ(ownNamesInHome(), std::vector<std::string>{});
  }
}

// A home that is no browser's is never wiped: an "Error" box names it and
// why, nothing in it is written, and the program ends as after any failure.
struct RefusedHome {
  const char* what;
  void (*made)(const fs::path& home);
  bool refused;
};

void PrintTo(const RefusedHome& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class RefusedHomes : public FirstStartTest, public ::testing::WithParamInterface<RefusedHome> {};

TEST_P(RefusedHomes, AreNeverWiped) {
  const RefusedHome& r = GetParam();
  const fs::path home = root_ / "given";
  r.made(home);
  const Files before = fs::exists(home) ? files_below(home) : Files{};
  for (const char* verb : {"bakar", "arsipbakar"}) {
    SCOPED_TRACE(verb);
    face_->message_boxes.clear();
    EXPECT_EQ(runArgs({verb, home.string(), arch_}), kExitDone);
    if (!r.refused) {
      EXPECT_EQ(face_->message_boxes, Boxes{});
      continue;
    }
    EXPECT_EQ(files_below(home), before);
    EXPECT_FALSE(fs::exists(home / kLockName));
    EXPECT_EQ(face_->message_boxes,
              (Boxes{{"Cannot wipe " + home.string() +
                          ": it holds files or folders, but no browser profile (no profile folder "
                          "and no ilhome.state).\n\nNothing has been wiped.",
                      "Error", 0}}));
  }
}

const RefusedHome kRefusedHomes[] = {
    {"documents and a folder of archives",
     [](const fs::path& home) {
       write_bytes(home / "thesis.odt", "my thesis");
       write_bytes(home / "sticks" / "work.ilhome", make_archive({{"a", "b"}}));
     },
     true},
    {"a single folder of photographs",
     [](const fs::path& home) { write_bytes(home / "photos" / "1.jpg", "a photo"); }, true},
    {"a missing home", [](const fs::path&) {}, false},
    {"an empty home", [](const fs::path& home) { fs::create_directories(home); }, false},
};
INSTANTIATE_TEST_SUITE_P(Homes, RefusedHomes, ::testing::ValuesIn(kRefusedHomes),
                         test_util::NameByWhat());

}  // namespace
