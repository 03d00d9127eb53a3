// POSIX side of the program's lock: the built program run as processes, the
// lock holding between them and going with a process that is killed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/text.h"
#include "tests/main/program_fixture.h"

extern char** environ;

namespace {

// The built program as processes: the lock holds between them and goes with
// a process that is killed.
class LockProcessTest : public ProgramTest {
 protected:
  // Starts the program with standard input from `input` (a file or pipe).
  pid_t start(const std::string& verb, const fs::path& input) { return start(verb, input, home_); }
  pid_t start(const std::string& verb, const fs::path& input, const std::string& home) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = ILHOME_PROGRAM;
    std::vector<std::string> args = {program, verb, home, arch_};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int finish(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path empty_input() {
    write_bytes(root_ / "empty-input", "");
    return root_ / "empty-input";
  }
  std::string lockPath() const { return join_path(arch_, kLockName); }
};

TEST_F(LockProcessTest, SecondProcessWaitsForTheFirst) {
  write_bytes(profile() / "a.txt", "a");
  write_bytes(arch(kMarkerName), "v.ilhome");
  FileLock first;  // the first start, still working
  ASSERT_EQ(first.acquire(lockPath()), FileLock::Result::kHeld);
  const pid_t second = start("arsip", empty_input());
  ASSERT_GT(second, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(fs::exists(arch("v.ilhome")));  // still waiting
  EXPECT_EQ(marker(), "v.ilhome");
  first.release();
  EXPECT_EQ(finish(second), 0);
  EXPECT_EQ(read_bytes(arch("v.ilhome")), make_archive({{"a.txt", "a"}}));
}

TEST_F(LockProcessTest, KilledStartNeverBlocksTheNext) {
  write_bytes(arch("a.ilhome"), make_archive({{"from-a", "a"}}));
  // The chooser waits on a pipe that never answers, with the lock held.
  const fs::path pipe = root_ / "answers";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int keep_open = ::open(pipe.c_str(), O_RDWR);
  ASSERT_GE(keep_open, 0);
  const pid_t waiting = start("ekstrak", pipe);
  ASSERT_GT(waiting, 0);
  FileLock probe;
  bool held_by_child = false;
  for (int i = 0; i < 200 && !held_by_child; ++i) {
    held_by_child = probe.acquire(lockPath()) == FileLock::Result::kBusy;
    if (!held_by_child) {
      probe.release();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(held_by_child);
  kill(waiting, SIGKILL);
  EXPECT_EQ(finish(waiting), -1);
  ::close(keep_open);
  EXPECT_EQ(probe.acquire(lockPath()), FileLock::Result::kHeld);
}

TEST_F(LockProcessTest, TwoPacksAtOnceLeaveOneWholeArchive) {
  // Two homes with different profiles pack into one archive at once; each
  // is big enough that the runs overlap.
  std::vector<std::pair<std::string, std::string>> files[2];
  std::string homes[2];
  for (int h = 0; h < 2; ++h) {
    homes[h] = (root_ / ("home" + std::to_string(h))).string();
    for (int i = 0; i < 150; ++i) {
      const std::string name = "f" + std::to_string(1000 + i);
      files[h].emplace_back(name, std::string(static_cast<std::size_t>(40000 + 30000 * h + i),
                                              static_cast<char>('a' + h)));
      write_bytes(fs::path(homes[h]) / "profile" / name, files[h].back().second);
    }
  }
  const std::string expected[2] = {make_archive(files[0]), make_archive(files[1])};
  for (int round = 0; round < 3; ++round) {
    write_bytes(arch(kMarkerName), "v.ilhome");
    const pid_t one = start("arsip", empty_input(), homes[0]);
    const pid_t two = start("arsip", empty_input(), homes[1]);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    EXPECT_EQ(finish(one), 0);
    EXPECT_EQ(finish(two), 0);
    const std::string archive = read_bytes(arch("v.ilhome"));
    EXPECT_TRUE(archive == expected[0] || archive == expected[1])
        << round << ": an archive of " << archive.size() << " bytes";
    EXPECT_FALSE(markerExists());
  }
}

}  // namespace
