// The built program run over and over (unpack, pack, burn) while another
// local user, who may write in the home and archive directories, swaps every
// folder and file there for a link to a watched directory outside, and
// plants links and folders of its own under the names the program makes.
// Whatever lands, the watched directory never changes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>

#include "main/session.h"
#include "main/swap.h"
#include "tests/main/program_fixture.h"

namespace {

// How long the runs go on under attack; each verb runs many times in it.
constexpr auto kRaceTime = std::chrono::seconds(20);
// A single run that takes longer than this is stuck, and killed.
constexpr int kRunSeconds = 20;
// The unprivileged user the attacker becomes where the test runs as root.
constexpr uid_t kOtherUser = 65534;
constexpr int kWatchedFiles = 200;
// The folders of the program's own that the attacker plants links under.
const char* const kOwnNames[] = {"profile (rename check)", "profile (rename checked)",
                                 kStagingName, kReplacedName, "profile"};

// What the attacker did, seen by the test after it is killed.
struct Counts {
  std::atomic<long> swaps_landed{0};  // a folder or file of the program's replaced by a link
  std::atomic<long> links_planted{0};
  std::atomic<long> folders_planted{0};
  std::atomic<long> rounds{0};
};

// One entry of the watched tree, as lstat and the bytes tell it.
struct Seen {
  mode_t mode = 0;
  uid_t owner = 0;
  std::string bytes;  // a file's bytes, a link's target
  bool operator==(const Seen& other) const {
    return mode == other.mode && owner == other.owner && bytes == other.bytes;
  }
};

void snapshot(const std::string& path, const std::string& relative,
              std::map<std::string, Seen>& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  Seen seen{st.st_mode, st.st_uid, {}};
  if (S_ISREG(st.st_mode)) seen.bytes = read_bytes(path);
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n > 0) seen.bytes.assign(target, static_cast<std::size_t>(n));
  }
  out[relative] = seen;
  if (!S_ISDIR(st.st_mode)) return;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    snapshot(path + "/" + name, relative + "/" + name, out);
  }
  ::closedir(dir);
}

std::vector<std::string> names_in(const std::string& dir_path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(dir_path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// The attacker's endless round. Every name in the two directories, and in
// the folders below them it can enter, is moved to its stash and replaced by
// a link to the watched directory (or a file in it); the program's own folder
// names are taken by links before the program makes them, or by a folder of
// the attacker's whose subfolder it swaps back and forth with a link.
// The lock is left alone: a lock that is no file stops every run before it
// touches anything (another test shows that), and the race would end there.
[[noreturn]] void attack(const std::vector<std::string>& dirs, const std::string& stash,
                         const std::string& watched, Counts& counts) {
  const std::string watched_file = watched + "/f0";
  long serial = 0;
  const auto swap_in_link = [&](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    const std::string away = stash + "/" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    if (::rename(path.c_str(), away.c_str()) != 0) return;
    if (::symlink(S_ISDIR(st.st_mode) ? watched.c_str() : watched_file.c_str(), path.c_str()) ==
        0) {
      ++counts.swaps_landed;
    }
  };
  for (;;) {
    ++counts.rounds;
    for (const std::string& dir : dirs) {
      for (const std::string& name : names_in(dir)) {
        if (name == kLockName) continue;
        const std::string path = dir + "/" + name;
        // One level down too, where the attacker can enter.
        for (const std::string& inner : names_in(path)) swap_in_link(path + "/" + inner);
        swap_in_link(path);
      }
      for (const char* own : kOwnNames) {
        const std::string path = dir + "/" + own;
        if (serial % 3 == 0) {
          // A folder of the attacker's under the name, with a subfolder that
          // the next round swaps for a link.
          if (::mkdir(path.c_str(), 0777) == 0) {
            ++counts.folders_planted;
            ::mkdir((path + "/d").c_str(), 0777);
            const int fd = ::open((path + "/d/x").c_str(), O_WRONLY | O_CREAT, 0666);
            if (fd >= 0) ::close(fd);
          }
        } else if (::symlink(watched.c_str(), path.c_str()) == 0) {
          ++counts.links_planted;
        }
        ++serial;
      }
    }
  }
}

// Runs the program with the arguments to its end, or kills it after
// kRunSeconds; its exit code, or -1.
int run_program(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ILHOME_PROGRAM));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::alarm(kRunSeconds);
    ::execv(ILHOME_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test's own writes never go through a link the attacker left.
void put_file(const std::string& path, const std::string& bytes) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  (void)!::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

class RaceTest : public ProgramTest {};

TEST_F(RaceTest, NothingOutsideTheHomeChangesWhileAnotherUserSwapsLinksIn) {
  // The profile, packed once without an attacker.
  for (int d = 0; d < 8; ++d) {
    for (int f = 0; f < 6; ++f) {
      write_bytes(profile() / ("d" + std::to_string(d)) / ("sub" + std::to_string(f % 2)) /
                      ("f" + std::to_string(f)),
                  std::string(100 + f * 37, static_cast<char>('a' + d)));
    }
  }
  write_bytes(arch(kMarkerName), kDefaultArchive);
  ASSERT_EQ(run_program({"arsip", home_, arch_}), 0);
  const std::string stored = read_bytes(arch(kDefaultArchive));
  ASSERT_FALSE(stored.empty());

  // The watched directory, which only links lead to.
  const std::string watched = (root_ / "watched").string();
  for (int i = 0; i < kWatchedFiles; ++i) {
    write_bytes(fs::path(watched) / ("f" + std::to_string(i)), "watched " + std::to_string(i));
  }
  write_bytes(fs::path(watched) / "inner" / "g", "watched inner");
  ::chmod(watched.c_str(), 0755);
  std::map<std::string, Seen> before;
  snapshot(watched, "", before);

  // Both directories writable by the other user; the stash on the same disk.
  const std::string stash = (root_ / "stash").string();
  fs::create_directories(stash);
  for (const std::string& dir : {home_, arch_, stash}) ::chmod(dir.c_str(), 0777);
  ::chmod(root_.c_str(), 0755);

  void* shared = ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Counts& counts = *new (shared) Counts;
  const bool as_other_user = ::geteuid() == 0;
  const pid_t attacker = ::fork();
  if (attacker == 0) {
    if (as_other_user && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
                          ::setuid(kOtherUser) != 0)) {
      ::_exit(1);
    }
    attack({home_, arch_}, stash, watched, counts);
  }
  ASSERT_GT(attacker, 0);

  std::map<std::string, int> runs;
  const auto end = std::chrono::steady_clock::now() + kRaceTime;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    // The archive put back where the attacker took it away.
    struct stat st {};
    if (::lstat(arch(kDefaultArchive).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      put_file(arch(kDefaultArchive).string(), stored);
    }
    for (const char* verb : {kVerbUnpack, "arsip", "bakar"}) {
      const int code = run_program({verb, home_, arch_});
      ++runs[std::string(verb) + " exit " + std::to_string(code)];
    }
  }
  ::kill(attacker, SIGKILL);
  ::waitpid(attacker, nullptr, 0);

  std::map<std::string, Seen> after;
  snapshot(watched, "", after);
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, seen] : before) {
    EXPECT_TRUE(after.count(name) == 1 && after[name] == seen) << "changed: watched" << name;
  }
  for (const auto& [name, seen] : after) {
    EXPECT_EQ(before.count(name), 1u) << "made: watched" << name;
  }
  std::string report = as_other_user ? "attacker as uid 65534" : "attacker as the same user";
  report += ": " + std::to_string(counts.rounds.load()) + " rounds, " +
            std::to_string(counts.swaps_landed.load()) + " swaps landed, " +
            std::to_string(counts.links_planted.load()) + " links and " +
            std::to_string(counts.folders_planted.load()) + " folders planted;";
  for (const auto& [what, count] : runs) report += " " + what + " x" + std::to_string(count) + ",";
  std::printf("%s\n", report.c_str());
  RecordProperty("race", report);
  // The attack must have reached the program's folders, or it proves nothing.
  EXPECT_GT(counts.swaps_landed.load(), 0);
  EXPECT_GT(counts.links_planted.load(), 0);
  counts.~Counts();
  ::munmap(shared, sizeof(Counts));
}

}  // namespace
