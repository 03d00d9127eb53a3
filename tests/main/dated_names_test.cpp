// The dated names of what is kept aside, and the search for a free one.
#include "main/dated_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr LocalTime kWhen{2026, 12, 10, 14, 5, 9};

TEST(RecoveryName, KeepsTheArchiveNameAndAddsWhen) {
  struct Case {
    const char* marker;
    int counter;
    const char* name;
  };
  const Case cases[] = {
      {"work.ilhome", 1, "work (unsaved 2026-12-10 14.05).ilhome"},
      {"default.ilhome", 1, "default (unsaved 2026-12-10 14.05).ilhome"},
      {"Work.ILHOME", 1, "Work (unsaved 2026-12-10 14.05).ilhome"},
      {"work.ilhome", 2, "work (unsaved 2026-12-10 14.05) 2.ilhome"},
      {"work.ilhome", 12, "work (unsaved 2026-12-10 14.05) 12.ilhome"},
      // A name the chooser never makes still gives an archive it lists.
      {"notes.txt", 1, "notes.txt (unsaved 2026-12-10 14.05).ilhome"},
      // Bytes Windows refuses in a name, written on another system.
      {"a<b>c\"d|e?f*g\x01h.ilhome", 1, "a_b_c_d_e_f_g_h (unsaved 2026-12-10 14.05).ilhome"},
      // Names Windows keeps for devices.
      {"con.ilhome", 1, "con (unsaved 2026-12-10 14.05).ilhome"},
      {"con.x.ilhome", 1, "_con.x (unsaved 2026-12-10 14.05).ilhome"},
      {"LPT1 .old.ilhome", 1, "_LPT1 .old (unsaved 2026-12-10 14.05).ilhome"},
      {"com0.x.ilhome", 1, "com0.x (unsaved 2026-12-10 14.05).ilhome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(recovery_archive_name(c.marker, kWhen, c.counter), c.name);
  }
}

TEST(RecoveryName, LongNamesKeepTo255BytesAndWholeCharacters) {
  const std::string ending = " (unsaved 2026-12-10 14.05) 3.ilhome";
  // 'e' with an accent: two bytes, which a cut must never part.
  for (std::size_t length : {240u, 241u, 248u, 255u}) {
    SCOPED_TRACE(length);
    std::string stem;
    while (stem.size() + 2 <= length - 7) stem += "\xC3\xA9";
    const std::string name = recovery_archive_name(stem + ".ilhome", kWhen, 3);
    EXPECT_LE(name.size(), 255u);
    ASSERT_GE(name.size(), ending.size());
    EXPECT_EQ(name.substr(name.size() - ending.size()), ending);
    const std::string kept = name.substr(0, name.size() - ending.size());
    EXPECT_EQ(stem.compare(0, kept.size(), kept), 0);
    // As much of the name as fits, in whole characters.
    const std::size_t room = 255 - ending.size();
    EXPECT_EQ(kept.size(), std::min(stem.size(), room - room % 2));
  }
}

TEST(DatedNames, DamagedArchivesAndFoldersMovedAside) {
  EXPECT_EQ(damaged_archive_name("work.ilhome", kWhen, 1),
            "work (damaged 2026-12-10 14.05).ilhome");
  EXPECT_EQ(damaged_archive_name("work.ilhome", kWhen, 3),
            "work (damaged 2026-12-10 14.05) 3.ilhome");
  EXPECT_EQ(aside_name(kWhen, 1), "profile (not saved, moved aside 2026-12-10 14.05)");
  EXPECT_EQ(aside_name(kWhen, 2), "profile (not saved, moved aside 2026-12-10 14.05) 2");
  // Midnight on New Year's day: every field keeps its two digits.
  EXPECT_EQ(aside_name(LocalTime{2027, 1, 1, 0, 0, 0}, 1),
            "profile (not saved, moved aside 2027-01-01 00.00)");
}

// The search takes the first name free, stops at the first failure that
// another name would not mend, and gives up after a bound.
TEST(DatedNames, SearchTakesTheFirstFreeName) {
  struct Case {
    const char* what;
    std::set<int> in_use;  // counters whose names are taken already
    int fails_at;          // the counter whose try fails; 0 for none
    std::string taken;
    int tries;
  };
  const Case cases[] = {
      {"the first is free", {}, 0, "n1", 1},  {"two in use", {1, 2}, 0, "n3", 3},
      {"a gap is taken", {1, 3}, 0, "n2", 2}, {"a failure ends the search", {1}, 2, "", 2},
      {"a failure at once", {}, 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int tries = 0;
    const std::string taken =
        take_dated_name([](int counter) { return "n" + std::to_string(counter); },
                        [&](const std::string& name) {
                          ++tries;
                          const int counter = std::stoi(name.substr(1));
                          if (counter == c.fails_at) return NameTry::kFailed;
                          return c.in_use.count(counter) != 0 ? NameTry::kInUse : NameTry::kTaken;
                        });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(tries, c.tries);
  }
  int tries = 0;
  EXPECT_EQ(take_dated_name([](int counter) { return std::to_string(counter); },
                            [&](const std::string&) {
                              ++tries;
                              return NameTry::kInUse;
                            }),
            "");
  EXPECT_EQ(tries, 1000);
}

}  // namespace
