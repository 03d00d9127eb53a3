// The pack run: the progress it shows, the "Error" messages, and what a
// failed pack leaves: the archive and the profile as they were, the marker.
#include <algorithm>

#include "support/display_path.h"
#include "support/text.h"
#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

using namespace tk;

// Four files make four progress steps, so each step adds a quarter: 1 of 4 is 25%, 2 of 4 is 50%,
// up to 100%, in the sorted order of the names.
TEST_F(ProgramTest, PackOfFourFilesReportsEachQuarter) {
  write_bytes(profile() / "a.txt", "a");
  write_bytes(profile() / "b.txt", "b");
  write_bytes(profile() / "sub" / "c.txt", "c");
  write_bytes(profile() / "z.txt", "z");
  // The marker's content is the bare file name the pack writes to; after a pack that saved, the
  // marker is gone.
  write_bytes(arch(kMarkerName), "work.ilhome");
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(texts(ids().action), (std::vector<std::string>{"Keeping your memories..."}));
  // The nested name is compared through shown(), while the top-level names are compared as
  // written.
  EXPECT_EQ(texts(ids().file),
            (std::vector<std::string>{"a.txt", "b.txt", shown("sub/c.txt"), "z.txt"}));
  EXPECT_EQ(texts(ids().percent), (std::vector<std::string>{"25%", "50%", "75%", "100%"}));
  EXPECT_FALSE(markerExists());
  EXPECT_EQ(read_bytes(arch("work.ilhome")),
            make_archive({{"a.txt", "a"}, {"b.txt", "b"}, {"sub/c.txt", "c"}, {"z.txt", "z"}}));
  EXPECT_TRUE(face_->message_boxes.empty());
}

// The settings file holds the first home's path with backslashes; the archive is renamed to the
// default name before the unpack into a second home, and the same line must come back naming that
// second home instead.
TEST_F(ProgramTest, PackThenUnpackElsewhereRewritesTheSettingsPaths) {
  write_bytes(profile() / "ilvar6.ini", "dir=" + home_ + "\\profile\\x\n");
  write_bytes(arch(kMarkerName), "round.ilhome");
  EXPECT_EQ(run("arsip"), kExitDone);
  fs::rename(arch("round.ilhome"), arch(kDefaultArchive));
  const std::string second = (root_ / "second").string();
  EXPECT_EQ(runArgs({"ekstrak", second, arch_}), kExitDone);
  EXPECT_EQ(read_bytes(root_ / "second" / "profile" / "ilvar6.ini"),
            "dir=" + second + "\\profile\\x\n");
}

// Without a marker the pack has nothing to save to, so it shows no status at exit, sets no action
// text and raises no message.
TEST_F(ProgramTest, PackWithoutMarkerDoesNothing) {
  write_bytes(profile() / "a.txt", "a");
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_FALSE(g_process.status_shown_at_exit);
  EXPECT_TRUE(texts(ids().action).empty());
  EXPECT_TRUE(face_->message_boxes.empty());
  // Nothing but the lock file that every start takes.
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(root_ / "arch")) {
    names.push_back(item.path().filename().string());
  }
  // Comparing the unsorted listing with one name works only because exactly one entry is expected;
  // any archive or temporary would add a second.
  EXPECT_EQ(names, std::vector<std::string>{kLockName});
}

// An empty marker is refused like any other bad name, and the message's file path is the archive
// directory alone, since there is no name to join to it.
TEST_F(ProgramTest, PackFailureIsReportedAndTheMarkerKept) {
  write_bytes(profile() / "a.txt", "a");
  write_bytes(arch(kMarkerName), "");  // an unpack that did not finish
  EXPECT_EQ(run("arsip"), kExitDone);
  ASSERT_EQ(face_->message_boxes.size(), 1u);
  EXPECT_EQ(face_->message_boxes[0],
            (test::MessageBoxShown{
                "Failed to save profile.\n\nProfile dir = " + home_ + "\nProfile file = " + arch_,
                "Error", 0}));
  // Left for the user to see, and for a later pack to try again.
  EXPECT_TRUE(markerExists());
  // The kept marker still holds the same empty content, not a repaired name.
  EXPECT_EQ(marker(), "");
}

// An archive the stick's file system cannot hold (FAT32 ends files below
// 4 GiB) is a failed pack like any other, and the message says why, as no
// retry on that stick can help.
TEST_F(ProgramTest, ArchiveTooLargeForTheStickIsReportedWithTheReason) {
  // Three steps follow: the file size cap is set, "arsipbakar" runs the pack and then the burn,
  // and the caps are cleared afterwards. Clearing them comes after the run so that the checks
  // below read files without the cap.
  const std::string stored = make_archive({{"saved.txt", "the only copy"}});
  write_bytes(arch("work.ilhome"), stored);
  write_bytes(arch(kMarkerName), "work.ilhome");
  write_bytes(profile() / "a.txt", std::string(4096, 'a'));
  // The 4096-byte profile file cannot fit under a cap of 1000 bytes, so the archive write fails
  // with the too-large reason.
  io_limit_file_size(1000);
  EXPECT_EQ(run("arsipbakar"), kExitDone);
  io_clear_faults();
  EXPECT_EQ(face_->message_boxes,
            (std::vector<test::MessageBoxShown>{
                {"Failed to save profile.\n\nProfile dir = " + home_ +
                     "\nProfile file = " + arch("work.ilhome").string() + "\n\n" + kTooLargeReason,
                 "Error", 0},
                // Nobody answers Yes to wiping the unsaved session.
                {"The last session was not saved: some of its files may exist nowhere but "
                 "here.\n\nWipe it anyway?",
                 "Warning", tk::MB_YESNO_ | tk::MB_DEFBUTTON2_}}));
  EXPECT_EQ(read_bytes(arch("work.ilhome")), stored);
  EXPECT_EQ(marker(), "work.ilhome");
  // Not burned: the profile is the only copy of this session.
  EXPECT_EQ(read_bytes(profile() / "a.txt"), std::string(4096, 'a'));
}

// A stick that is full fails the pack with an Error that says so, even where
// the system's reason for the failed write names another fault (a FAT stick
// through a user-space driver says "Operation not permitted"); where the
// stick has room enough, or cannot tell, the system's reason stays.
TEST_F(ProgramTest, FullStickIsNamedInThePacksError) {
  // The first write fails and is reported as "not permitted". Only the faked free space decides
  // whether the message names a full disk or keeps the system's reason.
  const std::string stored = make_archive({{"saved.txt", "the only copy"}});
  const std::string not_permitted =
      system_error_text(platform_error_code(IoFailure::kNotPermitted));
  struct Case {
    const char* what;
    long long free;  // what the stick says it has free; -1 unknown (3 MB and a
                     // few bytes are left to write: at least 4 MB more)
    std::string reason;
  };
  const Case cases[] = {
      {"no room", 0, "The disk holding " + arch_ + " is full: at least 4 MB more are needed."},
      {"room enough", 64 * 1024 * 1024, not_permitted},
      {"room unknown", -1, not_permitted},
  };
  // Each case first restores the archive, the marker and the 3 MB file, and clears the earlier
  // messages, so the cases do not depend on each other's leftovers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(arch("work.ilhome"), stored);
    write_bytes(arch(kMarkerName), "work.ilhome");
    write_bytes(profile() / "a.bin", std::string(3 * 1024 * 1024, 'a'));
    face_->message_boxes.clear();
    io_faults_stand_for(IoFailure::kNotPermitted);
    // With 0 bytes free, the 3 MB of data still to write gives the "at least 4 MB more" message.
    // With 64 MB free, or -1 for unknown, the system's own reason is shown.
    io_fake_free_space(c.free);
    io_fail_nth(IoFault::kWrite, 1);
    EXPECT_EQ(run("arsip"), kExitDone);
    io_clear_faults();
    EXPECT_EQ(face_->message_boxes,
              (std::vector<test::MessageBoxShown>{
                  {"Failed to save profile.\n\nProfile dir = " + home_ +
                       "\nProfile file = " + arch("work.ilhome").string() + "\n\n" + c.reason,
                   "Error", 0}}));
    EXPECT_EQ(read_bytes(arch("work.ilhome")), stored);
  }
}

// What a failed pack must leave: the message naming the archive path as
// formed, the stored archive and the profile as they were, the marker kept.
class PackRefusal : public ProgramTest {
 protected:
  // These are the bytes of the stored archive. prepare() writes them, and expectRefused() checks
  // they are unchanged after a refused pack.
  const std::string stored = make_archive({{"saved.txt", "the only copy"}});
  // A profile with one file, the stored archive under the default name, and a marker holding
  // `marker_bytes`.
  void prepare(const std::string& marker_bytes) {
    write_bytes(profile() / "a.txt", "a");
    write_bytes(arch(kDefaultArchive), stored);
    write_bytes(arch(kMarkerName), marker_bytes);
  }
  // The file path in the message goes through display_path, while `what` only labels failures. The
  // directory must end up holding exactly the archive, the marker and the lock, so no temporary
  // file may be left behind.
  void expectRefused(const std::string& archive_path, const std::string& marker_bytes,
                     const std::string& what) {
    ASSERT_EQ(face_->message_boxes.size(), 1u) << what;
    EXPECT_EQ(face_->message_boxes[0],
              (test::MessageBoxShown{"Failed to save profile.\n\nProfile dir = " + home_ +
                                         "\nProfile file = " + display_path(archive_path),
                                     "Error", 0}))
        << what;
    EXPECT_EQ(read_bytes(arch(kDefaultArchive)), stored) << what;
    EXPECT_EQ(read_bytes(arch(kMarkerName)), marker_bytes) << what;
    EXPECT_EQ(archiveDirNames(),
              (std::vector<std::string>{kDefaultArchive, kMarkerName, kLockName}))
        << what;
  }
  std::vector<std::string> archiveDirNames() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root_ / "arch")) {
      names.push_back(item.path().filename().string());
    }
    // Names sort by their rank: archive 0, marker 1, lock 2. Any other name gets rank 3 and is
    // ordered by name after these, so a stray file makes the comparison with the expected three
    // names fail.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      // The fixed order of the expectations: archive, marker, lock.
      const auto rank = [](const std::string& n) {
        return n == kDefaultArchive ? 0 : n == kMarkerName ? 1 : n == kLockName ? 2 : 3;
      };
      return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    return names;
  }
};

struct RefusedMarker {
  const char* what;
  std::string content;
  // The outside path is known only once the fixture has made root_, so this row's content is built
  // inside the test.
  bool absolute = false;  // the content is a path outside the archive directory
};

void PrintTo(const RefusedMarker& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class RefusedMarkers : public PackRefusal, public ::testing::WithParamInterface<RefusedMarker> {};

TEST_P(RefusedMarkers, AreNoBareFileName) {
  const RefusedMarker& r = GetParam();
  const std::string outside = (root_ / "outside.ilhome").string();
  const std::string content = r.absolute ? outside : r.content;
  prepare(content);
  EXPECT_EQ(run("arsip"), kExitDone);
  // The expected path joins the archive directory with the marker's content exactly as stored,
  // even when that content is empty, absolute or contains a line end.
  expectRefused(join_path(arch_, content), content, r.what);
  // Neither the parent-directory target nor the absolute target may have been created by the
  // refused pack.
  EXPECT_FALSE(fs::exists(root_ / "x.ilhome"));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(read_bytes(profile() / "a.txt"), "a");
}

// Two rows use an explicit length so that embedded NULs count: "default.ilhome\0" is 15 bytes,
// because the name has 14 and one NUL follows. The long row has kMaxMarkerBytes + 1 bytes, one
// more than the limit.
const RefusedMarker kRefusedMarkers[] = {
    {"empty: an unpack that did not finish", ""},
    {"the real name and a NUL byte", std::string("default.ilhome\0", 15)},
    {"NUL bytes only", std::string(11, '\0')},
    {"parent with a slash", "../x.ilhome"},
    {"parent with a backslash", "..\\x.ilhome"},
    {"a subdirectory", "sub/default.ilhome"},
    {"an absolute path", "", true},
    {"dot", "."},
    {"dot dot", ".."},
    {"far too long for a name", std::string(kMaxMarkerBytes + 1, 'n')},
    {"the marker itself", "ILHOME.inuse"},
    {"the lock file", kLockName},
    {"a temporary's name", "~ilhome-0123abcd.tmp"},
    {"the real name and a line end", "default.ilhome\n"},
    {"the real name and a carriage return", "default.ilhome\r"},
    {"a tab inside the name", "default\t.ilhome"},
};
INSTANTIATE_TEST_SUITE_P(Markers, RefusedMarkers, ::testing::ValuesIn(kRefusedMarkers),
                         test_util::NameByWhat());

struct UnusableProfile {
  const char* what;
  bool plain_file;
};

void PrintTo(const UnusableProfile& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class UnusableProfiles : public PackRefusal,
                         public ::testing::WithParamInterface<UnusableProfile> {};

// prepare() is not used here because writing a.txt would create the profile directory. Here the
// profile is either never created, or it is a plain file.
TEST_P(UnusableProfiles, AreNotPacked) {
  const UnusableProfile& r = GetParam();
  write_bytes(arch(kDefaultArchive), stored);
  write_bytes(arch(kMarkerName), kDefaultArchive);
  if (r.plain_file) write_bytes(profile(), "not a directory");
  EXPECT_EQ(run("arsip"), kExitDone);
  expectRefused(arch_ + "\\" + kDefaultArchive, kDefaultArchive, r.what);
}

const UnusableProfile kUnusableProfiles[] = {{"missing (an unmounted drive)", false},
                                             {"a plain file", true}};
INSTANTIATE_TEST_SUITE_P(NoDirectory, UnusableProfiles, ::testing::ValuesIn(kUnusableProfiles),
                         test_util::NameByWhat());

struct FilelessProfile {
  const char* what;
  const char* only_file;  // nullptr: none at all
};

void PrintTo(const FilelessProfile& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class FilelessProfiles : public PackRefusal,
                         public ::testing::WithParamInterface<FilelessProfile> {};

// The profile holds only empty directories, or only a file the pack leaves out. Either way it has
// nothing to store, and the pack is refused instead of replacing the stored archive with one that
// has no records.
TEST_P(FilelessProfiles, NeverReplaceAnArchiveWithFiles) {
  const FilelessProfile& r = GetParam();
  fs::create_directories(profile() / "empty" / "deeper");
  if (r.only_file != nullptr) write_bytes(profile() / r.only_file, "cache");
  write_bytes(arch(kDefaultArchive), stored);
  write_bytes(arch(kMarkerName), kDefaultArchive);
  EXPECT_EQ(run("arsip"), kExitDone);
  expectRefused(arch_ + "\\" + kDefaultArchive, kDefaultArchive, r.what);
}

const FilelessProfile kFilelessProfiles[] = {{"empty directories only", nullptr},
                                             {"only what the pack leaves out", "cache4/x.bin"}};
INSTANTIATE_TEST_SUITE_P(Fileless, FilelessProfiles, ::testing::ValuesIn(kFilelessProfiles),
                         test_util::NameByWhat());

// An empty profile may still write an archive when the existing one has no records, or when there
// is none yet. In both rows the result is byte for byte the no-record archive.
TEST_F(ProgramTest, EmptyProfileStillReplacesAnArchiveWithoutFiles) {
  fs::create_directories(profile());
  struct Row {
    const char* what;
    const char* archive;  // nullptr: none yet
  };
  const Row rows[] = {{"no archive yet", nullptr}, {"an archive of no record", "IL10abis"}};
  for (const Row& r : rows) {
    // The first row writes no archive, so the pack creates it. The second row overwrites what the
    // first row left with the no-record bytes.
    if (r.archive != nullptr) write_bytes(arch("e.ilhome"), r.archive);
    write_bytes(arch(kMarkerName), "e.ilhome");
    EXPECT_EQ(run("arsip"), kExitDone) << r.what;
    EXPECT_TRUE(face_->message_boxes.empty()) << r.what;
    EXPECT_EQ(read_bytes(arch("e.ilhome")), "IL10abis") << r.what;
    EXPECT_FALSE(markerExists()) << r.what;
  }
}

TEST_F(ProgramTest, LongestArchiveNamesPack) {
  for (const std::size_t length : {245u, 250u, 255u}) {
    // ".ilhome" is 7 bytes, so each whole name is exactly `length` bytes: at 255 that is 248 'n'
    // followed by the suffix.
    const std::string name = std::string(length - 7, 'n') + ".ilhome";
    write_bytes(profile() / "a.txt", "a");
    write_bytes(arch(kMarkerName), name);
    EXPECT_EQ(run("arsip"), kExitDone) << length;
    EXPECT_TRUE(face_->message_boxes.empty()) << length;
    EXPECT_EQ(read_bytes(arch(name)), make_archive({{"a.txt", "a"}})) << length;
    EXPECT_FALSE(markerExists()) << length;
  }
}

// The archive directory lies inside the profile, yet neither its archives nor its marker are
// packed. "storey" starts with the same letters and must still be packed.
TEST_F(ProgramTest, ArchiveDirectoryInsideTheProfileIsNotPackedIntoItself) {
  const fs::path store = profile() / "store";
  write_bytes(profile() / "a.txt", "a");
  write_bytes(profile() / "storey" / "b.txt", "b");  // a name that merely begins alike
  write_bytes(store / "older.ilhome", make_archive({{"x", "older profile"}}));
  write_bytes(store / kMarkerName, "p.ilhome");
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass runs with p.ilhome from the first pass lying in the store, and it still must
    // not appear inside the new archive.
    if (pass == 1) write_bytes(store / kMarkerName, "p.ilhome");  // again, now with p.ilhome there
    EXPECT_EQ(runArgs({"arsip", home_, store.string()}), kExitDone) << pass;
    EXPECT_TRUE(face_->message_boxes.empty()) << pass;
    EXPECT_EQ(read_bytes(store / "p.ilhome"), make_archive({{"a.txt", "a"}, {"storey/b.txt", "b"}}))
        << pass;
  }
}

TEST_F(ProgramTest, UnreadableFileKeepsItsEarlierCopyAndIsNamedInAWarning) {
  write_bytes(profile() / "a.txt", "new a");
  write_bytes(profile() / "b.txt", "new b");
  write_bytes(profile() / "c.txt", "new c");
  write_bytes(arch("w.ilhome"), make_archive({{"b.txt", "old b"}, {"gone.txt", "old gone"}}));
  write_bytes(arch(kMarkerName), "w.ilhome");
  // Opening b.txt fails, so its old record is kept. gone.txt was in the old archive but is no
  // longer in the profile, so it is dropped.
  io_fail_on(IoFault::kOpen, "b.txt");
  EXPECT_EQ(run("arsip"), kExitDone);
  io_clear_faults();
  EXPECT_EQ(read_bytes(arch("w.ilhome")),
            make_archive({{"a.txt", "new a"}, {"b.txt", "old b"}, {"c.txt", "new c"}}));
  ASSERT_EQ(face_->message_boxes.size(), 1u);
  EXPECT_EQ(face_->message_boxes[0],
            (test::MessageBoxShown{
                "Some files of the profile could not be read and were not saved:\n\nb.txt\n\n"
                "Where the profile file held an earlier copy of one of these files, that copy "
                "was kept.",
                "Warning", 0}));
  EXPECT_FALSE(markerExists());
}

// Each row resets the scratch tree first. Writing a.txt is what creates the profile, so the row
// without it packs a profile that is missing. After the loop, a successful pack shows that the
// burn does run then.
TEST_F(ProgramTest, FailedPackIsNeverFollowedByTheBurn) {
  struct Row {
    const char* what;
    bool marker_refused;
  };
  const Row rows[] = {{"marker refused", true}, {"profile missing", false}};
  for (const Row& r : rows) {
    fresh();
    wipedBefore();
    write_bytes(root_ / "home" / "history.txt", "private");
    if (r.marker_refused) write_bytes(profile() / "a.txt", "a");
    // The 9-byte string carries a NUL after the name, which the pack refuses as a marker.
    write_bytes(arch(kMarkerName), r.marker_refused ? std::string("v.ilhome\0", 9) : "v.ilhome");
    EXPECT_EQ(run("arsipbakar"), kExitDone) << r.what;
    // The failure, then the question whether to wipe the unsaved session,
    // which nobody answered Yes.
    ASSERT_EQ(face_->message_boxes.size(), 2u) << r.what;
    // rfind at position 0 returning 0 means the text starts with that line.
    EXPECT_EQ(face_->message_boxes[0].text.rfind("Failed to save profile.", 0), 0u) << r.what;
    EXPECT_EQ(face_->message_boxes[1].style, tk::MB_YESNO_ | tk::MB_DEFBUTTON2_) << r.what;
    EXPECT_EQ(read_bytes(root_ / "home" / "history.txt"), "private") << r.what;
  }
  // A pack that saved is followed by the burn as before.
  write_bytes(profile() / "a.txt", "a");
  write_bytes(arch(kMarkerName), "v.ilhome");
  EXPECT_EQ(run("arsipbakar"), kExitDone);
  // After a pack that saved, the burn leaves the small file as 4096 zero bytes.
  EXPECT_EQ(read_bytes(root_ / "home" / "history.txt"), std::string(4096, '\0'));
}

}  // namespace
