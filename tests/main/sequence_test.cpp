// Random sequences of verbs (seeded, so that a failure repeats) from two
// sticks on one home, with the burn's question answered Yes and No. After
// every step, every file a browser wrote and did not write over since is
// somewhere: in an archive on a stick, in the profile, or in a folder
// beside it; only a burn answered Yes lets go of what no archive holds.
#include <random>
#include <set>

#include "archive/reader.h"
#include "tests/main/program_fixture.h"

namespace {

using Contents = std::set<std::string>;

class Sequences : public ProgramTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  fs::path home() const { return root_ / "home"; }
  std::string stick(int which) const { return which == 0 ? arch_ : (root_ / "stickA").string(); }

  // The bytes of every file the archives on both sticks hold.
  Contents archived() {
    Contents found;
    int n = 0;
    for (int which = 0; which < 2; ++which) {
      if (!fs::exists(stick(which))) continue;
      for (const auto& item : fs::directory_iterator(stick(which))) {
        if (!item.is_regular_file() || item.path().extension() != kArchiveExtension) continue;
        const fs::path check = root_ / "check" / std::to_string(n++);
        dekompres((check / "profile").string(), item.path().string(),
                  [](const std::string&, long long) { return 0; });
        if (!fs::exists(check)) continue;
        for (const auto& [name, bytes] : files_below(check)) found.insert(bytes);
      }
    }
    fs::remove_all(root_ / "check");
    return found;
  }
  // The bytes of every file in the home: the profile and the folders beside it.
  Contents inHome() const {
    Contents found;
    if (!fs::exists(home())) return found;
    for (const auto& [name, bytes] : files_below(home())) found.insert(bytes);
    return found;
  }
};

TEST_P(Sequences, NothingNoArchiveHoldsIsLostWithoutAYes) {
  std::mt19937 random(GetParam());
  fs::create_directories(stick(1));
  write_bytes(arch("work.ilhome"), make_archive({{"f0", "stored B work"}}));
  write_bytes(fs::path(stick(1)) / "work.ilhome", make_archive({{"f1", "stored A work"}}));
  // What the browser wrote and has not written over since.
  Contents required = {"stored B work", "stored A work"};
  int written = 0;
  // A browser runs between an unpack that set a profile up and the burn.
  bool browsing = false;
  const char* const names[] = {"work", "play", "fresh"};
  // ekstrak, a browser's write, arsip, bakar, arsipbakar.
  std::discrete_distribution<int> verbs({25, 35, 15, 15, 10});
  for (int step = 0; step < 30; ++step) {
    const int which = static_cast<int>(random() % 2);
    // Unpacks and a browser's writes most often, so that sessions pile up.
    const int verb = verbs(random);
    const bool yes = random() % 2 == 0;
    std::string told = "step " + std::to_string(step) + " stick " + std::to_string(which) + " ";
    face_->message_boxes.clear();
    face_->answer = yes ? tk::IDYES_ : tk::IDNO_;
    switch (verb) {
      case 0: {
        const char* name = names[random() % 3];
        told += std::string("ekstrak ") + name;
        startWith(name);
        browsing = runArgs({kVerbUnpack, home_, stick(which)}) == kExitDone;
        break;
      }
      case 1: {
        const fs::path file = profile() / ("f" + std::to_string(random() % 3));
        told += "browser writes " + file.filename().string();
        if (!browsing || !fs::exists(profile())) break;
        if (fs::exists(file)) required.erase(read_bytes(file));
        const std::string bytes = "written " + std::to_string(++written);
        write_bytes(file, bytes);
        required.insert(bytes);
        break;
      }
      case 2:
        told += "arsip";
        runArgs({"arsip", home_, stick(which)});
        break;
      default: {
        const char* burn = verb == 3 ? "bakar" : "arsipbakar";
        told += std::string(burn) + (yes ? " Yes" : " No");
        runArgs({burn, home_, stick(which)});
        browsing = false;
        bool asked = false;
        for (const auto& box : face_->message_boxes) {
          asked = asked || box.style == (tk::MB_YESNO_ | tk::MB_DEFBUTTON2_);
        }
        // Only a Yes lets go of what nothing but the home held.
        if (asked && yes) {
          const Contents kept = archived();
          Contents still;
          for (const std::string& bytes : required) {
            if (kept.count(bytes) != 0) still.insert(bytes);
          }
          required = still;
        }
        break;
      }
    }
    const Contents archives = archived();
    const Contents home_files = inHome();
    for (const std::string& bytes : required) {
      EXPECT_TRUE(archives.count(bytes) != 0 || home_files.count(bytes) != 0)
          << told << ": \"" << bytes << "\" is lost";
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Sequences, ::testing::Range(1u, 25u));

}  // namespace
