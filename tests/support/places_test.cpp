// The system's places: the root of the file system is a volume root and a
// directory in it is not; the running program's file is this test; a
// file's size and modification time are the system's own.
#include "support/places.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/dir_identity.h"
#include "tests/test_util/scratch_test.h"

namespace {

using test_util::ScratchTest;
namespace fs = std::filesystem;

class Places : public ScratchTest {};

TEST_F(Places, VolumeRootsAreTheRootsAlone) {
  const std::string root = path("").substr(0, path("").find('\\') + 1);
  EXPECT_TRUE(is_volume_root(root.empty() ? "\\" : root));
  mkdir("sub");
  EXPECT_FALSE(is_volume_root(path("sub")));
  EXPECT_FALSE(is_volume_root(path("missing")));
}

TEST_F(Places, TheRunningProgramIsThisTest) {
  const std::string self = running_program_path();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(fs::is_regular_file(native(self)));
  EXPECT_NE(self.find("support_tests"), std::string::npos) << self;
}

TEST_F(Places, FileFactsAreTheSystemsOwn) {
  write("f", "12345");
  const auto when = std::chrono::file_clock::to_sys(fs::last_write_time(native(path("f"))));
  FileFacts facts;
  ASSERT_TRUE(file_facts(path("f"), facts));
  EXPECT_EQ(facts.size, 5);
  EXPECT_EQ(facts.modified,
            std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count());
  mkdir("d");
  EXPECT_FALSE(file_facts(path("d"), facts));
  EXPECT_FALSE(file_facts(path("missing"), facts));
}

}  // namespace
