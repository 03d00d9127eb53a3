// The unpack run: the in-use marker, the progress it shows, the "Error"
// messages, and what is left behind after each failure.
#include <algorithm>

#include "support/display_path.h"
#include "support/text.h"
#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

using namespace tk;

// A profile of two files: ilvar6.ini naming the home through the placeholder,
// and mail/a.txt.
std::string settings_and_mail_archive() {
  return make_archive({{"ilvar6.ini", "p=<akar2>\\profile"}, {"mail/a.txt", "hi"}});
}

TEST_F(ProgramTest, UnpackOfANewNameWritesOnlyTheMarker) {
  startWith("work");
  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(marker(), "work.ilhome");
  EXPECT_EQ(fs::file_size(arch(kMarkerName)), 11u);
  EXPECT_EQ(texts(ids().action), (std::vector<std::string>{"Preparing your dinner..."}));
  EXPECT_TRUE(g_process.status_shown_at_exit);
  EXPECT_FALSE(fs::exists(profile()));
  EXPECT_TRUE(face_->message_boxes.empty());
  EXPECT_EQ(program().archive_size, 1);
}

TEST_F(ProgramTest, UnpackShowsEachFileWithItsPercentage) {
  const std::string bytes = settings_and_mail_archive();
  ASSERT_EQ(bytes.size(), 87u);
  write_bytes(arch(kDefaultArchive), bytes);
  write_bytes(arch(kMarkerName), "an older and longer name.ilhome");
  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(marker(), "default.ilhome");  // emptied and rewritten
  EXPECT_EQ(program().archive_size, 87);
  EXPECT_EQ(texts(ids().file), (std::vector<std::string>{"ilvar6.ini", shown("mail/a.txt")}));
  EXPECT_EQ(texts(ids().percent), (std::vector<std::string>{"39%", "93%"}));
  EXPECT_EQ(read_bytes(profile() / "ilvar6.ini"), "p=" + home_ + "\\profile");
  EXPECT_EQ(read_bytes(profile() / "mail" / "a.txt"), "hi");
  EXPECT_TRUE(face_->message_boxes.empty());
}

TEST_F(ProgramTest, EmptyArchiveIsNotUnpacked) {
  write_bytes(arch(kDefaultArchive), "");
  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(marker(), "default.ilhome");
  EXPECT_FALSE(fs::exists(profile()));
  EXPECT_TRUE(face_->message_boxes.empty());
}

struct UnpackFailure {
  const char* what;
  IoFault fault;
  const char* on;  // the file whose call fails
  bool cannot_write_marker;
  bool cannot_unpack;
  // An archive that cannot be read at all sets up no profile.
  int exit_code;
};

void PrintTo(const UnpackFailure& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class UnpackFailures : public ProgramTest, public ::testing::WithParamInterface<UnpackFailure> {};

TEST_P(UnpackFailures, AreReportedAndLeaveNoMarker) {
  const UnpackFailure& r = GetParam();
  write_bytes(arch(kDefaultArchive), settings_and_mail_archive());
  io_fail_on(r.fault, r.on);
  EXPECT_EQ(run("ekstrak"), r.exit_code);
  io_clear_faults();
  std::vector<test::MessageBoxShown> want;
  if (r.cannot_write_marker) {
    want.push_back(
        {"Cannot write to " + arch_ + "\n\nIlvar settings will not be saved." + reason_of(r.fault),
         "Error", 0});
  }
  if (r.cannot_unpack) {
    want.push_back({"Failed to set up profile.\n\nProfile dir = " + home_ + "\nProfile file = " +
                        (fs::path(arch_) / kDefaultArchive).string() + reason_of(r.fault),
                    "Error", 0});
  }
  EXPECT_EQ(face_->message_boxes, want);
  // No marker is left that names an archive the profile was not taken
  // from, or a name cut short.
  EXPECT_FALSE(markerExists());
  EXPECT_FALSE(fs::exists(arch(kSessionName)));
  // A marker that cannot be written does not stop the unpacking.
  EXPECT_EQ(fs::exists(profile() / "mail" / "a.txt"), !r.cannot_unpack);
}

const UnpackFailure kUnpackFailures[] = {
    // A marker that cannot be written means a session that can never be
    // saved: no browser is to start on it.
    {"marker cannot be created", IoFault::kOpen, kMarkerName, true, false, kExitNoProfile},
    {"token beside the marker cut short", IoFault::kWrite, kSessionName, true, false,
     kExitNoProfile},
    {"marker cut short", IoFault::kWrite, kMarkerName, true, false, kExitNoProfile},
    {"archive cannot be opened", IoFault::kOpen, kDefaultArchive, false, true, kExitNoProfile},
};
INSTANTIATE_TEST_SUITE_P(Faults, UnpackFailures, ::testing::ValuesIn(kUnpackFailures),
                         test_util::NameByWhat());

TEST_F(ProgramTest, MarkerThatCannotBeRewrittenDoesNotSendTheProfileToTheOlderArchive) {
  // An older marker from an unpack that was never packed names old.ilhome.
  const std::string old_archive = make_archive({{"old.txt", "only copy"}});
  write_bytes(arch("old.ilhome"), old_archive);
  write_bytes(arch(kMarkerName), "old.ilhome");
  write_bytes(arch(kDefaultArchive), settings_and_mail_archive());
  io_fail_on(IoFault::kOpen, kMarkerName);
  EXPECT_EQ(run("ekstrak"), kExitNoProfile);
  io_clear_faults();
  ASSERT_EQ(face_->message_boxes.size(), 1u);
  EXPECT_EQ(face_->message_boxes[0].text, "Cannot write to " + arch_ +
                                              "\n\nIlvar settings will not be saved." +
                                              reason_of(IoFault::kOpen));
  EXPECT_TRUE(fs::exists(profile() / "mail" / "a.txt"));
  // Without a marker the next pack saves nothing, so the profile unpacked
  // from default.ilhome never goes into old.ilhome.
  EXPECT_FALSE(markerExists());
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(read_bytes(arch("old.ilhome")), old_archive);
}

// What the user is told of an unfinished unpack.
enum class Said {
  kFailure,     // "Failed to set up profile." and the system's reason
  kQuestion,    // records were lost: the question, answered No
  kNoArchive,   // the file is not a profile archive
  kReadFailed,  // the system failed a read of the archive
};

struct UnfinishedUnpack {
  const char* what;
  // The archive's bytes, made from those of the whole archive.
  std::string (*archive)(const std::string& whole);
  IoFault fault;
  const char* on;  // the file whose call fails; nullptr: no fault
  long nth;        // the how-manieth call of the kind on that file fails
  Said said = Said::kFailure;
};

void PrintTo(const UnfinishedUnpack& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class UnfinishedUnpacks : public ProgramTest,
                          public ::testing::WithParamInterface<UnfinishedUnpack> {};

// An unpack that did not finish says so and leaves no marker naming the
// archive, so the next pack run leaves the archive as it is: the profile
// directory holds only a part of it.
TEST_P(UnfinishedUnpacks, NeverLeadToAPack) {
  const UnfinishedUnpack& r = GetParam();
  const std::string big(300 * 1024, 'b');  // two read blocks
  const std::string archive = r.archive(
      make_archive({{"big.bin", big}, {"ilvar6.ini", "p=<akar2>"}, {"mail/a.txt", "hi"}}));
  write_bytes(arch(kDefaultArchive), archive);
  write_bytes(arch(kMarkerName), "default.ilhome");  // left by an older unpack
  if (r.on != nullptr) io_fail_on(r.fault, r.on, r.nth);
  EXPECT_EQ(run("ekstrak"), kExitNoProfile);
  io_clear_faults();
  const std::string path = (fs::path(arch_) / kDefaultArchive).string();
  const std::string failed =
      "Failed to set up profile.\n\nProfile dir = " + home_ + "\nProfile file = " + path;
  switch (r.said) {
    case Said::kFailure:
      EXPECT_EQ(face_->message_boxes,
                (std::vector<test::MessageBoxShown>{{failed + reason_of(r.fault), "Error", 0}}));
      break;
    case Said::kQuestion:
      // No is the answer: nothing more is said.
      ASSERT_EQ(face_->message_boxes.size(), 1u);
      EXPECT_EQ(face_->message_boxes[0].title, "Warning");
      EXPECT_EQ(face_->message_boxes[0].style, tk::MB_YESNO_ | tk::MB_DEFBUTTON2_);
      EXPECT_EQ(face_->message_boxes[0].text.rfind("The archive " + path + " is damaged: ", 0), 0u);
      break;
    case Said::kNoArchive:
      EXPECT_EQ(
          face_->message_boxes,
          (std::vector<test::MessageBoxShown>{
              {failed + "\n\n" + path + " is not a profile archive. Nothing has been changed.",
               "Error", 0}}));
      break;
    case Said::kReadFailed:
      EXPECT_EQ(face_->message_boxes,
                (std::vector<test::MessageBoxShown>{
                    {failed + "\n\nThe profile file could not be read. Nothing has been changed." +
                         reason_of(r.fault),
                     "Error", 0}}));
      break;
  }
  EXPECT_FALSE(markerExists());
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), archive);
}

std::string whole_archive(const std::string& whole) { return whole; }

// big.bin is written in two blocks, and the archive read in two.
const UnfinishedUnpack kUnfinishedUnpacks[] = {
    {"archive cut short", [](const std::string& w) { return w.substr(0, w.size() / 2); },
     IoFault::kOpen, nullptr, 0, Said::kQuestion},
    {"archive without its trailer", [](const std::string& w) { return w.substr(0, w.size() - 4); },
     IoFault::kOpen, nullptr, 0, Said::kQuestion},
    {"damaged archive", [](const std::string& w) { return w.substr(0, 4) + "JUNKJ" + w.substr(4); },
     IoFault::kOpen, nullptr, 0, Said::kQuestion},
    {"not an archive",
     [](const std::string&) { return std::string("PK\x03\x04 some other kind of file"); },
     IoFault::kOpen, nullptr, 0, Said::kNoArchive},
    {"disk full", whole_archive, IoFault::kWrite, "big.bin", 2},
    {"file cannot be created", whole_archive, IoFault::kOpen, "big.bin", 1},
    {"file cannot be closed", whole_archive, IoFault::kClose, "ilvar6.ini", 1},
    {"read error in the middle", whole_archive, IoFault::kRead, kDefaultArchive, 2,
     Said::kReadFailed},
};
INSTANTIATE_TEST_SUITE_P(Causes, UnfinishedUnpacks, ::testing::ValuesIn(kUnfinishedUnpacks),
                         test_util::NameByWhat());

// Records whose names lead outside the profile are no failure: the unpack
// is complete and the marker names the archive. Records this computer
// cannot hold (a component or a whole path too long under this home) are no
// failure either. A warning names both, each with its reason, and the next
// pack keeps them as they were stored, so that no record is lost.
TEST_F(ProgramTest, RecordsThisComputerCannotHoldAreNamedAndKeptByTheNextPack) {
  const std::pair<std::string, std::string> outside = {"../evil", "x"};
  std::vector<std::pair<std::string, std::string>> records = {outside};
  std::vector<std::pair<std::string, std::string>> kept;
  // Eleven names with a component one byte longer than any system allows.
  for (char c = 'a'; c <= 'k'; ++c) kept.emplace_back(std::string(256, c), std::string(1, c));
  // Components that each fit, on a path longer than any system allows.
  std::string deep;
  for (int i = 0; i < 140; ++i) deep += std::string(250, 'd') + "/";
  kept.emplace_back(deep + "f.txt", "deep");
  records.insert(records.end(), kept.begin(), kept.end());
  records.emplace_back("ok.txt", "ok");
  write_bytes(arch(kDefaultArchive), make_archive(records));

  EXPECT_EQ(run("ekstrak"), kExitDone);
  std::string names;
  for (std::size_t i = 0; i < 10; ++i) names += "\n" + kept[i].first;
  EXPECT_EQ(face_->message_boxes,
            (std::vector<test::MessageBoxShown>{
                {"Some files of the profile cannot be put on this computer:\n" + names +
                     "\nand 2 more\n\nSome files of the profile have names that lead outside "
                     "the profile folder, and were not put on this computer:\n\n../evil\n\nThey "
                     "stay in the profile file and are kept when the profile is saved again.",
                 "Warning", 0}}));
  EXPECT_EQ(marker(), "default.ilhome");
  EXPECT_EQ(read_bytes(profile() / "ok.txt"), "ok");
  EXPECT_FALSE(fs::exists(root_ / "home" / "evil"));

  write_bytes(profile() / "new.txt", "new");
  face_->message_boxes.clear();
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_TRUE(face_->message_boxes.empty());
  std::vector<std::pair<std::string, std::string>> expected = {
      {"new.txt", "new"}, {"ok.txt", "ok"}, outside};
  expected.insert(expected.end(), kept.begin(), kept.end());
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), make_archive(expected));
  EXPECT_FALSE(markerExists());
}

// Each form of a stored name that leads outside the profile: nothing is
// written beside the profile, the warning names the record with that
// reason, the profile does not count as every record placed, and the next
// pack carries the record over byte for byte.
struct OutsideName {
  const char* what;
  std::string name;
};

class OutsideNames : public ProgramTest, public ::testing::WithParamInterface<OutsideName> {};

TEST_P(OutsideNames, AreNamedNeverWrittenAndKeptByTheNextPack) {
  const std::string& name = GetParam().name;
  const fs::path sibling = root_ / "home" / "sibling";
  fs::create_directories(sibling);
  write_bytes(arch(kDefaultArchive), make_archive({{name, "outside"}, {"ok.txt", "ok"}}));

  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(face_->message_boxes,
            (std::vector<test::MessageBoxShown>{
                {"Some files of the profile have names that lead outside the profile folder, and "
                 "were not put on this computer:\n\n" +
                     name +
                     "\n\nThey stay in the profile file and are kept when the profile is saved "
                     "again.",
                 "Warning", 0}}));
  EXPECT_EQ(marker(), kDefaultArchive);
  EXPECT_EQ(read_bytes(profile() / "ok.txt"), "ok");
  EXPECT_TRUE(fs::is_empty(sibling));
  EXPECT_FALSE(fs::exists(root_ / "home" / "x"));
  EXPECT_FALSE(fs::exists(root_ / "sibling"));

  face_->message_boxes.clear();
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_TRUE(face_->message_boxes.empty());
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), make_archive({{"ok.txt", "ok"}, {name, "outside"}}));
  EXPECT_TRUE(fs::is_empty(sibling));
}

const OutsideName kOutsideNames[] = {
    {"parent", "..\\sibling\\x"},
    {"parent with slashes", "../sibling/x"},
    {"down and up past the profile", "sub\\..\\..\\sibling\\x"},
    {"extended path", "\\\\?\\Z:\\sibling\\x"},
    {"absolute path", "/sibling/x"},
    {"rooted path", "\\sibling\\x"},
    {"dot component", "./x"},
};
INSTANTIATE_TEST_SUITE_P(Forms, OutsideNames, ::testing::ValuesIn(kOutsideNames),
                         test_util::NameByWhat());

// The archive's size is taken with all its bits: one of exactly 4 GiB is
// not an empty archive (a new profile) that the next pack may replace.
TEST_F(ProgramTest, ArchiveOfAMultipleOf4GiBIsNotTakenAsEmpty) {
  write_bytes(arch(kDefaultArchive), "");
  std::error_code error;
  fs::resize_file(arch(kDefaultArchive), 0x100000000ULL, error);
  if (error) GTEST_SKIP() << "no sparse 4 GiB file here: " << error.message();
  write_bytes(profile() / "small.txt", "s");
  EXPECT_EQ(run("ekstrak"), kExitNoProfile);
  EXPECT_EQ(program().archive_size, 0x100000000LL);
  ASSERT_EQ(face_->message_boxes.size(), 1u);  // all zero bytes: not an archive
  EXPECT_FALSE(markerExists());
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(fs::file_size(arch(kDefaultArchive)), 0x100000000ULL);
}

// Whatever the reader reports, the percentage shown never passes 100.
TEST_F(ProgramTest, UnpackPercentageNeverExceeds100) {
  program_setup({"ilhome"});
  program().archive_size = 1000;
  struct Row {
    long long position;
    const char* shown;
  };
  const Row rows[] = {{0, "0%"}, {999, "99%"}, {1000, "100%"}, {1001, "100%"}, {5000, "100%"}};
  for (const Row& r : rows) {
    cb_dekompres("f", r.position);
    EXPECT_EQ(texts(ids().percent).back(), r.shown) << r.position;
  }
}

}  // namespace
