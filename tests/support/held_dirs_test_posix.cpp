// Changes below a held directory, with a link put where a folder was between
// the moment a path was built and its use: none reaches the directory the
// link leads to, and a held directory is never removed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/held_dirs.h"
#include "tests/test_util/scratch_test.h"

namespace {

namespace fs = std::filesystem;
using test_util::ScratchTest;

class HeldDirectoriesTest : public ScratchTest {
 protected:
  // A home with a folder "swapped" that is a link to "outside", which holds
  // "f" and "sub"; "outside" is 0755.
  void SetUp() override {
    ScratchTest::SetUp();
    for (const char* dir : {"home", "home\\own", "outside", "outside\\sub"}) mkdir(dir);
    write("home\\own\\file", "own");
    write("outside\\f", "outside");
    write("outside\\sub\\g", "outside g");
    ::chmod(native(path("outside")).c_str(), 0755);
    fs::create_directory_symlink(native(path("outside")), native(path("home\\swapped")));
  }
  // Every name below "outside", with its bytes and mode.
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> seen;
    const fs::path root = native(path("outside"));
    struct stat st {};
    ::lstat(root.c_str(), &st);
    seen["."] = std::to_string(st.st_mode);
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      ::lstat(item.path().c_str(), &st);
      const std::string name = fs::relative(item.path(), root).string();
      seen[name] = std::to_string(st.st_mode) +
                   (item.is_regular_file() ? " " + contents("outside\\" + name) : "");
    }
    return seen;
  }
};

struct Change {
  const char* what;
  // Made with the home held; whether the call answered success.
  bool (*call)(const std::string& home);
  bool succeeds;
};

void PrintTo(const Change& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class HeldChanges : public HeldDirectoriesTest, public ::testing::WithParamInterface<Change> {};

TEST_P(HeldChanges, NeverReachThroughALinkBelowTheHome) {
  const Change& r = GetParam();
  const auto before = outside();
  bool answered = false;
  {
    const HeldDirectories held({path("home")});
    answered = r.call(path("home"));
  }
  EXPECT_EQ(answered, r.succeeds);
  EXPECT_EQ(outside(), before);
  EXPECT_EQ(contents("home\\own\\file"), "own");
}

const Change kChanges[] = {
    {"tree removed below the link",
     [](const std::string& home) { return remove_tree(join_path(home, "swapped\\sub")); }, true},
    {"file removed below the link",
     [](const std::string& home) { return remove_file(join_path(home, "swapped\\f")).ok(); },
     false},
    {"folder made below the link",
     [](const std::string& home) {
       return make_private_directory(join_path(home, "swapped\\new"));
     },
     false},
    {"folder made private through the link",
     [](const std::string& home) { return make_directory_private(join_path(home, "swapped")); },
     false},
    {"file written below the link",
     [](const std::string& home) {
       File file = File::open(join_path(home, "swapped\\f"), OpenMode::kWrite);
       return file.is_open();
     },
     false},
    {"file made below the link",
     [](const std::string& home) {
       File file = File::open(join_path(home, "swapped\\kept"), OpenMode::kCreateNew);
       return file.is_open();
     },
     false},
    {"file renamed into the link",
     [](const std::string& home) {
       return rename_no_replace(join_path(home, "own\\file"), join_path(home, "swapped\\moved"))
           .ok();
     },
     false},
    {"link renamed into place as a folder",
     [](const std::string& home) {
       return rename_directory(join_path(home, "swapped"), join_path(home, "profile")).ok();
     },
     false},
    {"link removed with the tree that holds it",
     [](const std::string& home) {
       return make_private_directory(join_path(home, "gone")) &&
              rename_no_replace(join_path(home, "swapped"), join_path(home, "gone\\link")) &&
              remove_tree(join_path(home, "gone"));
     },
     true},
};
INSTANTIATE_TEST_SUITE_P(Changes, HeldChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& row) {
                           std::string name = row.param.what;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

// Neither a held directory nor a folder that holds one is ever removed.
TEST_F(HeldDirectoriesTest, HeldDirectoriesAreNeverRemoved) {
  for (const char* dir : {"home\\leftover", "home\\leftover\\stick"}) mkdir(dir);
  write("home\\leftover\\stick\\a.ilhome", "archive");
  write("home\\leftover\\other", "other");
  const HeldDirectories held({path("home"), path("home\\leftover\\stick")});
  EXPECT_FALSE(remove_tree(path("home")));
  EXPECT_FALSE(remove_tree(path("home\\leftover")));
  EXPECT_EQ(contents("home\\leftover\\stick\\a.ilhome"), "archive");
  EXPECT_FALSE(exists("home\\leftover\\other"));
}

// A home named through a link is reached once: a later change of the link
// leads nothing elsewhere.
TEST_F(HeldDirectoriesTest, AHomeNamedByALinkIsResolvedOnce) {
  fs::create_directory_symlink(native(path("home")), native(path("home link")));
  const HeldDirectories held({path("home link")});
  fs::remove(native(path("home link")));
  fs::create_directory_symlink(native(path("outside")), native(path("home link")));
  const auto before = outside();
  {
    File file = File::open(path("home link\\new"), OpenMode::kCreateNew);
    EXPECT_TRUE(file.is_open());
  }
  EXPECT_TRUE(remove_tree(path("home link\\sub")));
  EXPECT_EQ(outside(), before);
  EXPECT_TRUE(exists("home\\new"));
}

}  // namespace
