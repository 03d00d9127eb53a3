// Opening files of a tree to overwrite them or to read them: what opens, what
// is refused, and that a size past 4 GiB is read whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/confined.h"
#include "support/places.h"
#include "tests/support/child.h"
#include "tests/test_util/scratch_test.h"

namespace {

using test_util::ScratchTest;

class RootedOpen : public ScratchTest {
 protected:
  // Writes a file, making its directories first.
  void put(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(native(path(relative)).parent_path());
    write(relative, bytes);
  }
  // The tree every opener is tried on, and `outside` beside it.
  void put_tree() const {
    put("tree\\a.txt", "a");
    mkdir("tree\\sub\\deeper");
    put("tree\\sub\\b.txt", "bb");
    put("tree\\sub\\deeper\\c.txt", "ccc");
    put("tree\\subway\\d.txt", "dddd");
    put("outside\\x.txt", "outside");
  }
  bool hard_link(const std::string& target, const std::string& link) const {
    std::error_code error;
    std::filesystem::create_hard_link(native(path(target)), native(path(link)), error);
    return !error;
  }
};

struct OpenRow {
  const char* relative;
  long long size;  // -1: refused
};

// In this order: files of directories entered before and after others.
const OpenRow kOpenRows[] = {
    {"a.txt", 1},
    {"sub\\b.txt", 2},
    {"sub\\deeper\\c.txt", 3},
    {"sub\\b.txt", 2},
    // A directory whose name begins with the last one's is another one.
    {"subway\\d.txt", 4},
    {"sub\\deeper\\c.txt", 3},
    {"sub\\deeper\\d.txt", -1},
    {"sub", -1},
    {"missing.txt", -1},
    {"sub\\missing", -1},
    {"..\\outside\\x.txt", -1},
    {"sub\\..\\a.txt", -1},
    {".\\a.txt", -1},
    {"sub\\\\b.txt", -1},
    {"", -1},
    {"a.txt\\", -1},
};

TEST_F(RootedOpen, OpensPlainFilesAndRefusesEverythingElse) {
  put_tree();
  RootedOpener opener(path("tree"));
  for (const OpenRow& r : kOpenRows) {
    SCOPED_TRACE(r.relative);
    File file = opener.open_for_overwrite(r.relative);
    EXPECT_EQ(file.is_open(), r.size >= 0);
    if (file.is_open()) {
      EXPECT_EQ(file.size(), r.size);
    }
  }
  EXPECT_EQ(contents("outside\\x.txt"), "outside");
}

// The pack's reader opens what the burn's opener opens, and tells the size
// and time a look by path tells: the pack's note of a profile is compared
// with such looks later.
TEST_F(RootedOpen, ReaderOpensPlainFilesWithTheirFactsAndRefusesEverythingElse) {
  put_tree();
  RootedReader reader(path("tree"));
  for (const OpenRow& r : kOpenRows) {
    SCOPED_TRACE(r.relative);
    FileFacts facts;
    File file = reader.open(r.relative, facts);
    EXPECT_EQ(file.is_open(), r.size >= 0);
    if (!file.is_open()) continue;
    FileFacts by_path;
    ASSERT_TRUE(file_facts(path("tree\\" + std::string(r.relative)), by_path));
    EXPECT_EQ(facts.size, r.size);
    EXPECT_EQ(file.size(), r.size);
    EXPECT_EQ(facts.modified, by_path.modified);
    char first = 0;
    EXPECT_EQ(file.read(&first, 1), 1);
    EXPECT_EQ(first, r.relative[std::string(r.relative).rfind('\\') + 1]);
  }
}

TEST_F(RootedOpen, NeitherCreatesNorTruncates) {
  put("tree\\a.txt", "12345");
  RootedOpener opener(path("tree"));
  EXPECT_TRUE(opener.open_for_overwrite("a.txt").is_open());
  EXPECT_EQ(contents("tree\\a.txt"), "12345");
  EXPECT_FALSE(opener.open_for_overwrite("new.txt").is_open());
  EXPECT_FALSE(exists("tree\\new.txt"));
}

// A file with a second name shares its bytes with that name, wherever it is.
TEST_F(RootedOpen, FilesWithMoreThanOneNameAreRefused) {
  put("outside\\precious.txt", "precious");
  put("tree\\own.txt", "own");
  put("tree\\twin-a.txt", "twin");
  if (!hard_link("outside\\precious.txt", "tree\\linked.txt") ||
      !hard_link("tree\\twin-a.txt", "tree\\twin-b.txt")) {
    GTEST_SKIP() << "this system cannot make hard links here";
  }
  RootedOpener opener(path("tree"));
  EXPECT_TRUE(opener.open_for_overwrite("own.txt").is_open());
  for (const char* name : {"linked.txt", "twin-a.txt", "twin-b.txt"}) {
    EXPECT_FALSE(opener.open_for_overwrite(name).is_open()) << name;
  }
}

// Reading takes nothing from a file of several names: the pack stores it.
TEST_F(RootedOpen, ReaderOpensFilesWithMoreThanOneName) {
  put("tree\\twin-a.txt", "twin");
  if (!hard_link("tree\\twin-a.txt", "tree\\twin-b.txt")) {
    GTEST_SKIP() << "this system cannot make hard links here";
  }
  RootedReader reader(path("tree"));
  for (const char* name : {"twin-a.txt", "twin-b.txt"}) {
    FileFacts facts;
    EXPECT_TRUE(reader.open(name, facts).is_open()) << name;
    EXPECT_EQ(facts.size, 4) << name;
  }
}

// A link at any level of the path, not only the last, leads out of the tree.
TEST_F(RootedOpen, NoLinkIsFollowedAtAnyLevel) {
  put("outside\\deeper\\x.txt", "outside");
  put("outside\\x.txt", "outside");
  mkdir("tree\\real");
  if (!make_symlink(path("outside"), path("tree\\dir-link"), true) ||
      !make_symlink(path("outside\\x.txt"), path("tree\\real\\file-link"), false) ||
      !exists("tree\\dir-link\\x.txt")) {
    GTEST_SKIP() << "this system cannot make symbolic links here";
  }
  RootedOpener opener(path("tree"));
  RootedReader reader(path("tree"));
  for (const char* relative : {"dir-link\\x.txt", "dir-link\\deeper\\x.txt", "real\\file-link"}) {
    EXPECT_FALSE(opener.open_for_overwrite(relative).is_open()) << relative;
    FileFacts facts;
    EXPECT_FALSE(reader.open(relative, facts).is_open()) << relative;
  }
}

// A directory swapped for a link after an earlier file of it was opened is
// looked up again for the next directory, never trusted by its name.
TEST_F(RootedOpen, ADirectorySwappedForALinkLeadsNowhere) {
  put("tree\\a\\b\\x.txt", "inside");
  put("tree\\c\\y.txt", "inside");
  put("outside\\b\\x.txt", "outside");
  RootedOpener opener(path("tree"));
  EXPECT_TRUE(opener.open_for_overwrite("a\\b\\x.txt").is_open());
  EXPECT_TRUE(opener.open_for_overwrite("c\\y.txt").is_open());
  std::filesystem::rename(native(path("tree\\a")), native(path("tree\\a-moved")));
  if (!make_symlink(path("outside"), path("tree\\a"), true) || !exists("tree\\a\\b\\x.txt")) {
    GTEST_SKIP() << "this system cannot make symbolic links here";
  }
  EXPECT_FALSE(opener.open_for_overwrite("a\\b\\x.txt").is_open());
}

// The reader keeps the directories it entered open for the files after: a
// directory swapped for a link since is read, if at all, where it was, and
// one entered anew is never gone through.
TEST_F(RootedOpen, ReaderNeverReadsThroughADirectorySwappedForALink) {
  put("tree\\a\\b\\x.txt", "inside");
  put("tree\\a\\b\\y.txt", "inside");
  put("tree\\c\\y.txt", "inside");
  put("outside\\b\\x.txt", "outside");
  put("outside\\b\\y.txt", "outside");
  RootedReader reader(path("tree"));
  FileFacts facts;
  EXPECT_TRUE(reader.open("a\\b\\x.txt", facts).is_open());
  std::filesystem::rename(native(path("tree\\a")), native(path("tree\\a-moved")));
  if (!make_symlink(path("outside"), path("tree\\a"), true) || !exists("tree\\a\\b\\x.txt")) {
    GTEST_SKIP() << "this system cannot make symbolic links here";
  }
  for (const char* relative : {"a\\b\\y.txt", "c\\y.txt", "a\\b\\x.txt"}) {
    SCOPED_TRACE(relative);
    File file = reader.open(relative, facts);
    if (!file.is_open()) continue;
    std::string bytes(6, '\0');
    EXPECT_EQ(file.read(bytes.data(), bytes.size()), 6);
    EXPECT_EQ(bytes, "inside");
  }
}

TEST_F(RootedOpen, ARootThatDoesNotOpenOpensNothing) {
  put("file", "x");
  RootedOpener missing(path("missing"));
  EXPECT_FALSE(missing.open_for_overwrite("file").is_open());
  RootedOpener not_a_directory(path("file"));
  EXPECT_FALSE(not_a_directory.open_for_overwrite("x").is_open());
  FileFacts facts;
  EXPECT_FALSE(RootedReader(path("missing")).open("file", facts).is_open());
  EXPECT_FALSE(RootedReader(path("file")).open("x", facts).is_open());
}

TEST_F(RootedOpen, OpenFaultsAreCounted) {
  put("tree\\a.txt", "a");
  RootedOpener opener(path("tree"));
  io_fail_nth(IoFault::kOpen, 2);
  EXPECT_TRUE(opener.open_for_overwrite("a.txt").is_open());
  EXPECT_FALSE(opener.open_for_overwrite("a.txt").is_open());
  EXPECT_TRUE(opener.open_for_overwrite("a.txt").is_open());
  RootedReader reader(path("tree"));
  FileFacts facts;
  io_fail_on(IoFault::kOpen, "tree\\a.txt");
  File failed = reader.open("a.txt", facts);
  EXPECT_FALSE(failed.is_open());
  EXPECT_TRUE(failed.error().failed());
  EXPECT_TRUE(reader.open("a.txt", facts).is_open());
}

// Sizes are 64-bit: a sparse file takes no room for its hole.
TEST_F(RootedOpen, SizePastFourGibibytesIsExact) {
  constexpr std::uintmax_t kSize = (std::uintmax_t{1} << 32) + 10;
  put("tree\\big", "");
  std::error_code error;
  std::filesystem::resize_file(native(path("tree\\big")), kSize, error);
  if (error) GTEST_SKIP() << "no file of this size here: " << error.message();
  RootedOpener opener(path("tree"));
  File file = opener.open_for_overwrite("big");
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(file.size(), static_cast<long long>(kSize));
}

}  // namespace
