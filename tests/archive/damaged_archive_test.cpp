// Damaged archives made from one real packed profile: cut at every record
// boundary and inside headers, names and data, bytes out of place, a length
// past the end, no trailer, wrong first bytes. The unpack and the check
// must give back every record that is whole, the one cut short with the
// bytes there are, and say where records were lost.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/format.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "archive_test_util.h"

namespace {

using namespace archive_test;

struct Stored {
  std::string name;  // with slashes
  std::string data;
  std::size_t start = 0;  // of its tag
  std::size_t data_position = 0;
};

struct Expected {
  std::string what;
  std::string bytes;
  UnpackOutcome outcome;
  std::map<std::string, std::string> files;  // by stored name
  std::vector<std::string> cut_short;
  bool lost;  // some place where records may be lost is named
};

class DamagedArchives : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // Data of many lengths, most not a multiple of four, an empty one, and
    // a settings file that holds no home path.
    for (int i = 0; i < 20; ++i) {
      const std::string name = i == 7    ? "ilvar6.ini"
                               : i == 11 ? "empty.txt"
                                         : "sub/f" + std::to_string(10 + i) + ".bin";
      std::string data;
      if (i != 11) {
        for (int j = 0; j < 5 + i * 7; ++j) data += static_cast<char>('a' + (i * 3 + j) % 26);
      }
      ASSERT_TRUE(write_bytes(path("src\\profile\\" + replace_all(name, "/", "\\")), data));
    }
    ASSERT_EQ(1, kompres(path("src\\profile"), path("packed.ilhome"), nullptr));
    packed_ = read_bytes(path("packed.ilhome"));
    // The layout, read by hand: the records in the order the writer chose.
    std::size_t at = kMagicBytes.size();
    while (packed_.compare(at, 4, kTrailerBytes) != 0) {
      Stored s;
      s.start = at;
      const std::uint32_t name_length = field(at + 4);
      s.name = packed_.substr(at + 8, name_length);
      const std::uint32_t data_length = field(at + 8 + name_length);
      s.data_position = at + 8 + name_length + kAfterNameSize;
      s.data = packed_.substr(s.data_position, data_length);
      records_.push_back(s);
      at = s.data_position + data_length;
    }
    ASSERT_EQ(20u, records_.size());
    ASSERT_EQ(at + 4, packed_.size());
  }

  std::uint32_t field(std::size_t at) const {
    return get_u32le(reinterpret_cast<const unsigned char*>(packed_.data() + at));
  }

  std::size_t end_of(std::size_t i) const {
    return records_[i].data_position + records_[i].data.size();
  }

  // The files of records [0, count).
  std::map<std::string, std::string> first(std::size_t count) const {
    std::map<std::string, std::string> files;
    for (std::size_t i = 0; i < count; ++i) files[records_[i].name] = records_[i].data;
    return files;
  }

  std::vector<Expected> cases() const {
    std::vector<Expected> all;
    const UnpackOutcome kDamaged = UnpackOutcome::kDamaged;
    all.push_back({"whole", packed_, UnpackOutcome::kComplete, first(20), {}, false});
    const std::size_t trailer = packed_.size() - kTrailerBytes.size();
    all.push_back({"no trailer", packed_.substr(0, trailer), kDamaged, first(20), {}, true});
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const Stored& r = records_[i];
      const std::string n = std::to_string(i);
      all.push_back(
          {"cut before record " + n, packed_.substr(0, r.start), kDamaged, first(i), {}, true});
      for (const std::size_t into : {std::size_t{2}, std::size_t{4}, std::size_t{6},
                                     r.name.size() / 2 + 8, 8 + r.name.size() + 5}) {
        all.push_back({"cut in the header of record " + n + " at " + std::to_string(into),
                       packed_.substr(0, r.start + into),
                       kDamaged,
                       first(i),
                       {},
                       true});
      }
      if (r.data.size() > 2) {
        std::map<std::string, std::string> files = first(i);
        files[r.name] = r.data.substr(0, r.data.size() / 2);
        all.push_back({"cut in the data of record " + n,
                       packed_.substr(0, r.data_position + r.data.size() / 2),
                       kDamaged,
                       files,
                       {r.name},
                       true});
      }
      if (i + 1 < records_.size()) {
        const std::size_t next = records_[i + 1].start;
        for (const std::size_t extra : {4, 8}) {
          all.push_back({std::to_string(extra) + " bytes out of place after record " + n,
                         packed_.substr(0, next) + std::string(extra, 'Z') + packed_.substr(next),
                         UnpackOutcome::kComplete,
                         first(20),
                         {},
                         false});
        }
        for (const std::size_t extra : {1, 2, 3, 5, 7}) {
          all.push_back({std::to_string(extra) + " odd bytes after record " + n,
                         packed_.substr(0, next) + std::string(extra, 'Z') + packed_.substr(next),
                         kDamaged,
                         first(20),
                         {},
                         true});
        }
        // The length raised past the end: the record ends where the next
        // one is found, which gives it its true bytes back.
        std::string raised = packed_;
        const std::size_t length_at = r.start + 8 + r.name.size();
        raised.replace(length_at, 4, le32(0x7FFFFFF0u));
        all.push_back({"length of record " + n + " past the end",
                       raised,
                       kDamaged,
                       first(20),
                       {r.name},
                       true});
      }
    }
    all.push_back({"first bytes wrong",
                   "IL11" + packed_.substr(4),
                   UnpackOutcome::kNotAnArchive,
                   {},
                   {},
                   false});
    for (std::size_t length = 1; length <= 7; ++length) {
      all.push_back({std::to_string(length) + " bytes",
                     packed_.substr(0, length),
                     length < 4 ? UnpackOutcome::kNotAnArchive : kDamaged,
                     {},
                     {},
                     length >= 4});
    }
    return all;
  }

  std::map<std::string, std::string> unpacked() const {
    std::map<std::string, std::string> files;
    const std::string profile = path("home\\profile");
    for (const std::string& name : files_below(profile)) {
      files[replace_all(name, "\\", "/")] = read_bytes(profile + "\\" + name);
    }
    return files;
  }

  std::string packed_;
  std::vector<Stored> records_;
};

TEST_F(DamagedArchives, GiveBackEveryWholeRecordAndSayWhatWasLost) {
  const std::string archive = path("store\\a.ilhome");
  for (const Expected& c : cases()) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ / "home");
    ASSERT_TRUE(write_bytes(archive, c.bytes));
    UnpackReport report;
    const int result = dekompres(path("home\\profile"), archive, nullptr, report);
    EXPECT_EQ(c.outcome == UnpackOutcome::kComplete ? 1 : -1, result);
    EXPECT_EQ(c.outcome, report.outcome);
    EXPECT_EQ(c.files, unpacked());
    EXPECT_EQ(c.cut_short, report.cut_short);
    EXPECT_EQ(c.lost, !report.lost.empty());
    EXPECT_TRUE(report.damaged.empty());
    EXPECT_EQ(c.files.size() - c.cut_short.size(), report.whole_records);

    // The check reads it the same way.
    UnpackReport checked;
    EXPECT_EQ(c.outcome, check_archive(archive, checked));
    EXPECT_EQ(c.cut_short, checked.cut_short);
    EXPECT_EQ(report.whole_records, checked.whole_records);
    EXPECT_EQ(report.lost.size(), checked.lost.size());
  }
}

// A lost place names the last whole record before it, as the question to
// the user does.
TEST_F(DamagedArchives, LostPlaceNamesTheLastWholeRecord) {
  const std::string archive = path("store\\a.ilhome");
  ASSERT_TRUE(write_bytes(archive, packed_.substr(0, records_[13].start + 3)));
  UnpackReport report;
  check_archive(archive, report);
  ASSERT_EQ(1u, report.lost.size());
  EXPECT_EQ(records_[12].name, report.lost[0].after);
  EXPECT_EQ(13u, report.whole_records);

  ASSERT_TRUE(write_bytes(archive, packed_.substr(0, 6)));
  check_archive(archive, report);
  ASSERT_EQ(1u, report.lost.size());
  EXPECT_EQ("", report.lost[0].after);
}

// A record found again by a search must be whole with its checksum: a
// record stored inside another's data (an archive kept in the profile) is
// never taken for one of the archive's own while that record is whole.
TEST_F(DamagedArchives, RecordsInsideWholeDataAreNeverSetUp) {
  const std::string inner = record("inner.txt", "inside");
  const std::string bytes = kMagicBytes + record("a.txt", "first") + "Z" +
                            record("holder.bin", "xx" + inner + "yy") + kTrailerBytes;
  const std::string archive = path("store\\a.ilhome");
  ASSERT_TRUE(write_bytes(archive, bytes));
  UnpackReport report;
  dekompres(path("home\\profile"), archive, nullptr, report);
  EXPECT_EQ(UnpackOutcome::kDamaged, report.outcome);
  EXPECT_EQ(
      (std::map<std::string, std::string>{{"a.txt", "first"}, {"holder.bin", "xx" + inner + "yy"}}),
      unpacked());
}

// A name already set up is never set up again from a record found by a
// search; a checksum that does not match makes no record found again.
TEST_F(DamagedArchives, SearchRefusesRepeatedNamesAndWrongChecksums) {
  std::string wrong = record("b.txt", "bbbb");
  wrong.back() = 'X';
  const std::string bytes = kMagicBytes + record("a.txt", "first") + "ZZ" +
                            record("a.txt", "again") + "Z" + wrong + "Z" + record("c.txt", "ccc") +
                            kTrailerBytes;
  const std::string archive = path("store\\a.ilhome");
  ASSERT_TRUE(write_bytes(archive, bytes));
  UnpackReport report;
  dekompres(path("home\\profile"), archive, nullptr, report);
  EXPECT_EQ(UnpackOutcome::kDamaged, report.outcome);
  EXPECT_EQ((std::map<std::string, std::string>{{"a.txt", "first"}, {"c.txt", "ccc"}}), unpacked());
}

// An error of the system while reading is no damage: the unpack says so.
TEST_F(DamagedArchives, ReadErrorIsNotDamage) {
  const std::string archive = path("store\\a.ilhome");
  ASSERT_TRUE(write_bytes(archive, packed_));
  io_fail_nth(IoFault::kRead, 1);
  UnpackReport report;
  EXPECT_EQ(-1, dekompres(path("home\\profile"), archive, nullptr, report));
  io_clear_faults();
  EXPECT_EQ(UnpackOutcome::kReadError, report.outcome);
  EXPECT_TRUE(report.lost.empty());
}

}  // namespace
