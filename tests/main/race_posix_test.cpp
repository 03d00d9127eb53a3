// The built program run over and over (unpack, pack, burn) while another
// local user, who may write in the home and archive directories, swaps every
// folder and file there for a link to a watched directory outside, and
// plants links and folders of its own under the names the program makes.
// Whatever lands, the watched directory never changes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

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
const char* const kOwnNames[] = {"profile (rename check)", "profile (rename checked)", kStagingName,
                                 kReplacedName, "profile"};

// What the attacker did, seen by the test after it is killed.
struct Counts {
  std::atomic<long> swaps_landed{0};  // a folder or file of the program's replaced by a link
  std::atomic<long> toggles{0};       // a planted folder's subfolder replaced by a link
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

// The attacker's moves, each as quick as it can be made, since the moments
// it aims at are short. The lock is left alone: a lock that is no file stops
// every run before it touches anything (another test shows that), and the
// race would end there.
class Attacker {
 public:
  Attacker(std::vector<std::string> dirs, std::string stash, std::string watched, Counts& counts)
      : dirs_(std::move(dirs)),
        stash_(std::move(stash)),
        watched_(std::move(watched)),
        counts_(counts) {}

  // Told by inotify of every name made in the two directories, swaps each
  // folder and file of the program's for a link the moment it appears (to
  // the watched directory, or to a file in it); now and then every other
  // name there too.
  [[noreturn]] void swap_what_appears() {
    const int watch = ::inotify_init1(0);
    std::map<int, std::string> watched_dirs;
    for (const std::string& dir : dirs_) {
      watched_dirs[::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO)] = dir;
    }
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ++counts_.rounds;
      const ssize_t got = ::read(watch, buffer, sizeof buffer);
      if (!active()) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || std::string(event->name) == kLockName) continue;
        swap_in_link(watched_dirs[event->wd] + "/" + event->name, false);
      }
      if (counts_.rounds % 16 != 0) continue;
      for (const std::string& dir : dirs_) {
        for (const std::string& name : names_in(dir)) {
          if (name != kLockName) swap_in_link(dir + "/" + name, false);
        }
      }
    }
  }

  // Plants links and folders of its own under the program's own folder
  // names while they are missing. A planted folder holds a subfolder full
  // of the watched files' names, which is swapped back and forth with a link
  // to the watched directory while the program removes it.
  [[noreturn]] void plant_and_toggle() {
    std::map<std::string, std::string> parked;  // a planted subfolder while a link has its name
    for (long round = 0;; ++round) {
      if (!active()) {
        ::usleep(1000);
        continue;
      }
      for (const std::string& dir : dirs_) {
        for (const char* own : kOwnNames) {
          const std::string path = dir + "/" + own;
          struct stat st {};
          if (::lstat(path.c_str(), &st) != 0) {
            if (round % 2 == 0) {
              plant_folder(path);
            } else if (::symlink(watched_.c_str(), path.c_str()) == 0) {
              ++counts_.links_planted;
            }
            continue;
          }
          if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
          const std::string inner = path + "/d";
          const auto away = parked.find(inner);
          if (away == parked.end()) {
            const std::string to = stashed();
            if (::rename(inner.c_str(), to.c_str()) == 0) {
              parked[inner] = to;
              if (::symlink(watched_.c_str(), inner.c_str()) == 0) ++counts_.toggles;
            }
          } else {
            ::unlink(inner.c_str());
            ::rename(away->second.c_str(), inner.c_str());
            parked.erase(away);
          }
        }
      }
    }
  }

 private:
  // The attack comes in bursts, a few tenths of a second each with pauses
  // as long between them, so that some runs get far before it strikes and
  // every stage of a run is met by it.
  bool active() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= phase_end_) {
      active_ = !active_;
      phase_end_ = now + std::chrono::milliseconds(50 + random_() % 350);
    }
    return active_;
  }

  std::string stashed() {
    return stash_ + "/" + std::to_string(::getpid()) + "-" + std::to_string(++serial_);
  }

  void swap_in_link(const std::string& path, bool own_too) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if (!own_too && st.st_uid == ::geteuid()) return;
    if (::rename(path.c_str(), stashed().c_str()) != 0) return;
    const std::string target = S_ISDIR(st.st_mode) ? watched_ : watched_ + "/f0";
    if (::symlink(target.c_str(), path.c_str()) == 0) ++counts_.swaps_landed;
  }

  void plant_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return;
    ++counts_.folders_planted;
    const std::string inner = path + "/d";
    ::mkdir(inner.c_str(), 0777);
    for (int i = 0; i < kWatchedFiles; ++i) {
      const int fd = ::open((inner + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0666);
      if (fd >= 0) ::close(fd);
    }
  }

  const std::vector<std::string> dirs_;
  const std::string stash_;
  const std::string watched_;
  Counts& counts_;
  long serial_ = 0;
  std::minstd_rand random_{static_cast<unsigned>(::getpid())};
  bool active_ = false;
  std::chrono::steady_clock::time_point phase_end_{};
};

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

  void* shared =
      ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Counts& counts = *new (shared) Counts;
  const bool as_other_user = ::geteuid() == 0;
  std::vector<pid_t> attackers;
  for (int role = 0; role < 2; ++role) {
    const pid_t attacker = ::fork();
    if (attacker == 0) {
      if (as_other_user && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
                            ::setuid(kOtherUser) != 0)) {
        ::_exit(1);
      }
      Attacker moves({home_, arch_}, stash, watched, counts);
      if (role == 0) moves.swap_what_appears();
      moves.plant_and_toggle();
    }
    ASSERT_GT(attacker, 0);
    attackers.push_back(attacker);
  }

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
  for (const pid_t attacker : attackers) {
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
  }

  std::map<std::string, Seen> after;
  snapshot(watched, "", after);
  std::vector<std::string> changed;
  for (const auto& [name, seen] : before) {
    const auto now = after.find(name);
    if (now == after.end()) {
      changed.push_back("gone: watched" + name);
    } else if (!(now->second == seen)) {
      changed.push_back("changed: watched" + name);
    }
  }
  for (const auto& [name, seen] : after) {
    if (before.count(name) == 0) changed.push_back("made: watched" + name);
  }
  EXPECT_EQ(changed, std::vector<std::string>{});
  std::string report = as_other_user ? "attacker as uid 65534" : "attacker as the same user";
  report += ": " + std::to_string(counts.rounds.load()) + " rounds, " +
            std::to_string(counts.swaps_landed.load()) + " swaps landed, " +
            std::to_string(counts.toggles.load()) + " planted subfolders swapped, " +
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
