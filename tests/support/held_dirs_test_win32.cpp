// Changes below a held directory on Windows, where another program swaps a
// name between the program's look and its change: what is changed is what
// was looked at, and nothing the swap put in its place is touched.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/held_dirs.h"
#include "support/held_dirs_win32.h"
#include "tests/test_util/scratch_test.h"

namespace {

namespace fs = std::filesystem;
using test_util::ScratchTest;

// Every name below `root`, with the bytes of each file.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> seen;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string bytes = "(folder)";
    if (item.is_regular_file()) {
      std::FILE* f = _wfopen(item.path().c_str(), L"rb");
      bytes.clear();
      for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
      if (f != nullptr) std::fclose(f);
    }
    seen[fs::relative(item.path(), root).string()] = bytes;
  }
  return seen;
}

// A table row's test name: its description, spaces as underscores.
template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& row) {
  std::string name = row.param.what;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

bool move(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

// The other program: at the moment between the opening of a name and its
// change, it moves the name aside and puts the decoy in its place.
struct Swapper {
  static fs::path decoy;
  static int tried;
  static int landed;
  static void swap(const std::string& path) {
    ++tried;
    const fs::path name = test_util::native_path(path);
    fs::path aside = name;
    aside += L" (aside)";
    if (move(name, aside)) {
      ++landed;
      move(decoy, name);
    }
  }
};
fs::path Swapper::decoy;
int Swapper::tried = 0;
int Swapper::landed = 0;

class HeldDirectoriesWin32Test : public ScratchTest {
 protected:
  // A home with "own\file" and a folder "victim" holding "f" and an empty
  // "victim\empty"; beside it "outside", which holds the decoys.
  void SetUp() override {
    ScratchTest::SetUp();
    for (const char* dir : {"a", "a\\home", "a\\home\\own", "a\\home\\victim",
                            "a\\home\\victim\\empty", "outside", "outside\\folder"}) {
      mkdir(dir);
    }
    write("a\\home\\own\\file", "own");
    write("a\\home\\victim\\f", "victim");
    write("outside\\file", "decoy file");
    write("outside\\folder\\g", "decoy folder");
    Swapper::tried = 0;
    Swapper::landed = 0;
  }
  void TearDown() override {
    set_between_open_and_change(nullptr);
    ScratchTest::TearDown();
  }

 public:
  std::string home(const std::string& relative) const { return path("a\\home\\" + relative); }
};

struct SwappedChange {
  const char* what;
  const char* decoy;  // below "outside"
  bool (*call)(const HeldDirectoriesWin32Test&);
  bool succeeds;
  const char* gone;     // below the home, after the change
  const char* present;  // below the home, after the change
};

void PrintTo(const SwappedChange& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class SwappedBetweenOpenAndChange : public HeldDirectoriesWin32Test,
                                    public ::testing::WithParamInterface<SwappedChange> {};

TEST_P(SwappedBetweenOpenAndChange, ChangesWhatWasOpenedOnly) {
  const SwappedChange& r = GetParam();
  Swapper::decoy = dir_ / "outside" / r.decoy;
  const auto before = snapshot(dir_ / "outside");
  bool answered = false;
  {
    const HeldDirectories held({path("a\\home")});
    set_between_open_and_change(&Swapper::swap);
    answered = r.call(*this);
    set_between_open_and_change(nullptr);
  }
  EXPECT_EQ(answered, r.succeeds);
  EXPECT_GE(Swapper::tried, 1);
  EXPECT_EQ(Swapper::landed, 0);
  EXPECT_EQ(snapshot(dir_ / "outside"), before);
  EXPECT_FALSE(exists(std::string("a\\home\\") + r.gone));
  EXPECT_TRUE(exists(std::string("a\\home\\") + r.present));
}

const SwappedChange kSwappedChanges[] = {
    {"file removed", "file",
     [](const HeldDirectoriesWin32Test& t) { return remove_file(t.home("own\\file")).ok(); }, true,
     "own\\file", "own"},
    {"tree removed", "folder",
     [](const HeldDirectoriesWin32Test& t) { return remove_tree(t.home("victim")); }, true,
     "victim", "own\\file"},
    {"empty folder removed", "folder",
     [](const HeldDirectoriesWin32Test& t) {
       return remove_empty_directory(t.home("victim\\empty"));
     },
     true, "victim\\empty", "victim\\f"},
    {"folder renamed into place", "folder",
     [](const HeldDirectoriesWin32Test& t) {
       return rename_directory(t.home("victim"), t.home("profile")).ok();
     },
     true, "victim", "profile\\f"},
    {"file renamed", "file",
     [](const HeldDirectoriesWin32Test& t) {
       return rename_no_replace(t.home("own\\file"), t.home("moved")).ok();
     },
     true, "own\\file", "moved"},
};
INSTANTIATE_TEST_SUITE_P(Swaps, SwappedBetweenOpenAndChange, ::testing::ValuesIn(kSwappedChanges),
                         row_name<SwappedChange>);

// Without the swap the same changes are made: the checks refuse nothing of
// the program's own.
TEST_F(HeldDirectoriesWin32Test, UnswappedChangesAreMade) {
  const HeldDirectories held({path("a\\home")});
  EXPECT_TRUE(make_private_directory(home("new")));
  {
    File file = File::open(home("new\\kept"), OpenMode::kCreateNew);
    EXPECT_TRUE(file.is_open());
  }
  EXPECT_TRUE(rename_replace(home("own\\file"), home("new\\kept")));
  EXPECT_EQ(contents("a\\home\\new\\kept"), "own");
  EXPECT_TRUE(rename_directory(home("new"), home("profile")));
  EXPECT_TRUE(remove_tree(home("victim")));
  EXPECT_TRUE(remove_tree(home("profile")));
  EXPECT_FALSE(exists("a\\home\\profile"));
  EXPECT_FALSE(exists("a\\home\\victim"));
  // The held home itself is never removed.
  EXPECT_FALSE(remove_tree(path("a\\home")));
  EXPECT_TRUE(exists("a\\home"));
}

// A folder on the way swapped for a link the system resolves itself (a Unix
// link under Wine, which cannot make junctions; the test's setup makes it):
// the name is found elsewhere than its path says, and nothing is changed.
struct LinkedChange {
  const char* what;
  bool (*call)(const std::string& home);
};

void PrintTo(const LinkedChange& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class UnixLinkOnTheWay : public ::testing::TestWithParam<LinkedChange> {};

TEST_P(UnixLinkOnTheWay, ReachesNothingOutside) {
  const char* root = std::getenv("ILHOME_UNIX_LINK_HOME");
  if (root == nullptr) GTEST_SKIP() << "needs a home with a Unix link made by the test's setup";
  const std::string home = join_path(root, "home");
  const fs::path outside = test_util::native_path(join_path(root, "outside"));
  const auto before = snapshot(outside);
  bool answered = true;
  {
    const HeldDirectories held({home});
    answered = GetParam().call(home);
  }
  EXPECT_FALSE(answered);
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_TRUE(fs::exists(test_util::native_path(join_path(home, "own\\file"))));
}

const LinkedChange kLinkedChanges[] = {
    {"file removed",
     [](const std::string& home) { return remove_file(join_path(home, "swapped\\f")).ok(); }},
    {"tree removed",
     [](const std::string& home) { return remove_tree(join_path(home, "swapped\\sub")); }},
    {"folder made",
     [](const std::string& home) {
       return make_private_directory(join_path(home, "swapped\\new"));
     }},
    {"file made",
     [](const std::string& home) {
       File file = File::open(join_path(home, "swapped\\kept"), OpenMode::kCreateNew);
       return file.is_open();
     }},
    {"file renamed into it",
     [](const std::string& home) {
       return rename_no_replace(join_path(home, "own\\file"), join_path(home, "swapped\\moved"))
           .ok();
     }},
    {"linked folder renamed into place",
     [](const std::string& home) {
       return rename_directory(join_path(home, "swapped"), join_path(home, "profile")).ok();
     }},
};
INSTANTIATE_TEST_SUITE_P(Changes, UnixLinkOnTheWay, ::testing::ValuesIn(kLinkedChanges),
                         row_name<LinkedChange>);

}  // namespace
