// An archive that lost records (cut short, bytes out of place, a length past
// its end): the unpack asks before it sets up what is left, No changing
// nothing; Yes keeps a copy of the archive first, sets every whole record
// up, and the next pack writes a whole archive under the chosen name. A file
// that is no archive, or one the system cannot read, says so and changes
// nothing.
#include <algorithm>
#include <map>

#include "archive/format.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

constexpr char kKept[] = "default (damaged 2026-12-10 14.05).ilhome";

struct Stored {
  std::string name;
  std::string data;
  std::size_t start;
  std::size_t data_position;
};

// One real packed profile of twenty files, sub/f01.bin to sub/f20.bin, and
// where each record lies in it.
struct Packed {
  std::string bytes;
  std::vector<Stored> records;
};

const Packed& packed() {
  static const Packed kPacked = [] {
    Packed p;
    const test_util::ScratchDir scratch("ilhome-damaged");
    const fs::path source = scratch.native() / "profile";
    for (int i = 1; i <= 20; ++i) {
      std::string data;
      for (int j = 0; j < 3 + i * 5; ++j) data += static_cast<char>('a' + (i + j) % 26);
      write_bytes(source / "sub" / ((i < 10 ? "f0" : "f") + std::to_string(i) + ".bin"), data);
    }
    const fs::path archive = scratch.native() / "packed.ilhome";
    kompres(source.string(), archive.string(), nullptr);
    p.bytes = read_bytes(archive);
    std::size_t at = 4;
    while (at + 4 < p.bytes.size()) {
      const auto field = [&](std::size_t where) {
        return get_u32le(reinterpret_cast<const unsigned char*>(p.bytes.data() + where));
      };
      const std::uint32_t name_length = field(at + 4);
      const std::size_t data_position = at + 8 + name_length + kAfterNameSize;
      const std::uint32_t data_length = field(at + 8 + name_length);
      p.records.push_back({p.bytes.substr(at + 8, name_length),
                           p.bytes.substr(data_position, data_length), at, data_position});
      at = data_position + data_length;
    }
    return p;
  }();
  return kPacked;
}

// What the profile directory holds (none: nothing).
Files files_in(const fs::path& directory) {
  return fs::exists(directory) ? files_below(directory) : Files{};
}

enum class Told { kQuestion, kNoArchive, kNothing };

struct Layout {
  const char* what;
  std::string (*bytes)(const Packed& p);
  Told told;
  // The question's text after "The archive PATH is damaged: ".
  std::string question;
  // Set up on Yes: the first `whole` records, and the next one cut short
  // to `cut` bytes (when given), or every record.
  std::size_t whole;
  std::size_t cut = 0;
};

void PrintTo(const Layout& row, std::ostream* out) { *out << '"' << row.what << '"'; }

std::string cut_at_record_14(const Packed& p) { return p.bytes.substr(0, p.records[13].start); }
std::string cut_in_data_of_14(const Packed& p) {
  return p.bytes.substr(0, p.records[13].data_position + 10);
}
std::string cut_in_name_of_14(const Packed& p) {
  return p.bytes.substr(0, p.records[13].start + 12);
}
std::string odd_bytes_after_5(const Packed& p) {
  return p.bytes.substr(0, p.records[5].start) + "XYZ" + p.bytes.substr(p.records[5].start);
}
std::string aligned_bytes_after_5(const Packed& p) {
  return p.bytes.substr(0, p.records[5].start) + "WXYZ" + p.bytes.substr(p.records[5].start);
}
std::string length_raised_in_9(const Packed& p) {
  std::string bytes = p.bytes;
  const Stored& r = p.records[8];
  bytes.replace(r.start + 8 + r.name.size(), 4, "\xF0\xFF\xFF\x7F");
  return bytes;
}
std::string no_trailer(const Packed& p) { return p.bytes.substr(0, p.bytes.size() - 4); }
std::string first_bytes_wrong(const Packed& p) { return "PK\x03\x04" + p.bytes.substr(4); }
std::string three_bytes(const Packed& p) { return p.bytes.substr(0, 3); }
std::string six_bytes(const Packed& p) { return p.bytes.substr(0, 6); }

// The question of an archive that ends after its thirteenth record.
const std::string kLostAfter13 =
    "13 of its files could be read, the files after sub\\f13.bin are lost. Start with the 13 "
    "files?";

const Layout kLayouts[] = {
    {"cut at a record", cut_at_record_14, Told::kQuestion, kLostAfter13, 13},
    {"cut in a name", cut_in_name_of_14, Told::kQuestion, kLostAfter13, 13},
    {"cut in the data", cut_in_data_of_14, Told::kQuestion,
     "13 of its files could be read, the files after sub\\f13.bin are lost. sub\\f14.bin is cut "
     "short and is set up with the bytes that are there. Start with the 14 files?",
     13, 10},
    {"odd bytes between records", odd_bytes_after_5, Told::kQuestion,
     "20 of its files could be read, files may be missing after sub\\f05.bin. Start with the 20 "
     "files?",
     20},
    {"length past the end", length_raised_in_9, Told::kQuestion,
     "19 of its files could be read, files may be missing after sub\\f08.bin. sub\\f09.bin is "
     "cut short and is set up with the bytes that are there. Start with the 20 files?",
     20},
    {"no trailer", no_trailer, Told::kQuestion,
     "20 of its files could be read, the files after sub\\f20.bin are lost. Start with the 20 "
     "files?",
     20},
    {"six bytes", six_bytes, Told::kQuestion,
     "none of its files could be read. Start with an empty profile?", 0},
    {"first bytes wrong", first_bytes_wrong, Told::kNoArchive, "", 0},
    {"three bytes", three_bytes, Told::kNoArchive, "", 0},
    {"four bytes out of place, skipped", aligned_bytes_after_5, Told::kNothing, "", 20},
};

class DamagedLayouts : public ProgramTest, public ::testing::WithParamInterface<Layout> {
 protected:
  Files expected(const Layout& row) const {
    const Packed& p = packed();
    Files files;
    const std::size_t set_up = row.cut > 0 ? row.whole + 1 : row.whole;
    for (std::size_t i = 0; i < set_up; ++i) {
      const Stored& r = p.records[i];
      files.emplace_back(r.name, i == row.whole ? r.data.substr(0, row.cut) : r.data);
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  Files set_up() const { return files_in(profile()); }
};

TEST_P(DamagedLayouts, AskFirstKeepACopyAndPackAWholeArchive) {
  const Layout& row = GetParam();
  const std::string bytes = row.bytes(packed());
  const std::string archive_path = (fs::path(arch_) / kDefaultArchive).string();

  // No, the default: nothing changes.
  write_bytes(arch(kDefaultArchive), bytes);
  write_bytes(profile() / "old.txt", "the profile there before");
  write_bytes(fs::path(home_) / "ilhome.state", "saved");
  const Files before = set_up();
  const int refused = run("ekstrak");
  if (row.told == Told::kNothing) {
    EXPECT_EQ(refused, kExitDone);
    EXPECT_TRUE(face_->message_boxes.empty());
    EXPECT_EQ(set_up(), expected(row));
    return;
  }
  EXPECT_EQ(refused, kExitNoProfile);
  EXPECT_EQ(set_up(), before);
  EXPECT_FALSE(fs::exists(fs::path(home_) / "profile (unpacking)"));
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), bytes);
  EXPECT_FALSE(fs::exists(arch(kKept)));
  EXPECT_FALSE(markerExists());
  if (row.told == Told::kNoArchive) {
    EXPECT_EQ(face_->message_boxes,
              (std::vector<tk::test::MessageBoxShown>{
                  {"Failed to set up profile.\n\nProfile dir = " + home_ +
                       "\nProfile file = " + archive_path + "\n\n" + archive_path +
                       " is not a profile archive. Nothing has been changed.",
                   "Error", 0}}));
    return;
  }
  const tk::test::MessageBoxShown question{
      "The archive " + archive_path + " is damaged: " + row.question, "Warning",
      tk::MB_YESNO_ | tk::MB_DEFBUTTON2_};
  EXPECT_EQ(face_->message_boxes, std::vector<tk::test::MessageBoxShown>{question});

  // Yes: a copy is kept, every readable file set up.
  face_->message_boxes.clear();
  face_->answer = tk::IDYES_;
  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(face_->message_boxes, std::vector<tk::test::MessageBoxShown>{question});
  EXPECT_EQ(set_up(), expected(row));
  EXPECT_EQ(read_bytes(arch(kKept)), bytes);
  EXPECT_EQ(marker(), kDefaultArchive);

  // The next pack writes a whole archive of what was set up; the copy stays.
  face_->message_boxes.clear();
  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_TRUE(face_->message_boxes.empty());
  std::vector<DamagedRecord> damaged;
  EXPECT_EQ(check_archive(arch(kDefaultArchive).string(), damaged), UnpackOutcome::kComplete);
  fs::remove_all(profile());
  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(set_up(), expected(row));
  EXPECT_EQ(read_bytes(arch(kKept)), bytes);
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, DamagedLayouts, ::testing::ValuesIn(kLayouts),
                         test_util::NameByWhat());

// Records lost and a file whose data no longer match: the question is asked
// for the loss, and the damaged file is still named, with the copy kept.
TEST_F(ProgramTest, LostRecordsAndAChecksumMismatchAreBothTold) {
  const Packed& p = packed();
  std::string bytes = cut_at_record_14(p);
  bytes[p.records[2].data_position] ^= 0x01;
  write_bytes(arch(kDefaultArchive), bytes);
  face_->answer = tk::IDYES_;
  EXPECT_EQ(run("ekstrak"), kExitDone);
  ASSERT_EQ(face_->message_boxes.size(), 2u);
  EXPECT_EQ(face_->message_boxes[0].title, "Warning");
  EXPECT_EQ(face_->message_boxes[1],
            (tk::test::MessageBoxShown{
                "Some files of the profile were damaged in the profile file and have been set up "
                "as they were found:\n\nsub/f03.bin\n\nThe damaged profile file has been kept "
                "as " +
                    std::string(kKept) + " in " + arch_ + ".",
                "Warning", 0}));
  EXPECT_EQ(read_bytes(arch(kKept)), bytes);
  std::string damaged = p.records[2].data;
  damaged[0] ^= 0x01;
  EXPECT_EQ(read_bytes(profile() / "sub" / "f03.bin"), damaged);
}

// A copy that cannot be made (a stick full or read-only): nothing is set
// up, and the Error says why.
TEST_F(ProgramTest, DamagedArchiveThatCannotBeCopiedSetsNothingUp) {
  const std::string bytes = cut_at_record_14(packed());
  const std::string archive_path = (fs::path(arch_) / kDefaultArchive).string();
  const tk::test::MessageBoxShown error_text{
      "Failed to set up profile.\n\nProfile dir = " + home_ + "\nProfile file = " + archive_path +
          "\n\nThe profile file is damaged, and no copy of it could be kept in " + arch_ +
          ", so nothing has been set up." + reason_of(IoFault::kWrite),
      "Error", 0};
  write_bytes(arch(kDefaultArchive), bytes);
  face_->answer = tk::IDYES_;
  io_fail_on(IoFault::kWrite, kKept);
  const int exit_code = run("ekstrak");
  io_clear_faults();
  // The question, then the Error.
  ASSERT_EQ(face_->message_boxes.size(), 2u);
  EXPECT_EQ(face_->message_boxes[1], error_text);
  EXPECT_EQ(exit_code, kExitNoProfile);
  EXPECT_FALSE(fs::exists(profile()));
  EXPECT_FALSE(fs::exists(fs::path(home_) / "profile (unpacking)"));
  EXPECT_FALSE(fs::exists(arch(kKept)));
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), bytes);
  EXPECT_FALSE(markerExists());
}

// A read error is the system's: the archive stays where it is, unrenamed.
TEST_F(ProgramTest, ReadErrorOfTheArchiveSaysWhyAndKeepsIt) {
  const std::string archive_path = (fs::path(arch_) / kDefaultArchive).string();
  const tk::test::MessageBoxShown error_text{
      "Failed to set up profile.\n\nProfile dir = " + home_ + "\nProfile file = " + archive_path +
          "\n\nThe profile file could not be read. Nothing has been changed." +
          reason_of(IoFault::kRead),
      "Error", 0};
  write_bytes(arch(kDefaultArchive), packed().bytes);
  io_fail_on(IoFault::kRead, kDefaultArchive);
  const int exit_code = run("ekstrak");
  io_clear_faults();
  EXPECT_EQ(face_->message_boxes, std::vector<tk::test::MessageBoxShown>{error_text});
  EXPECT_EQ(exit_code, kExitNoProfile);
  EXPECT_EQ(read_bytes(arch(kDefaultArchive)), packed().bytes);
  EXPECT_FALSE(fs::exists(arch(kKept)));
  EXPECT_FALSE(fs::exists(profile()));
}

// An empty or blank directory argument is named, for every verb, and
// nothing is written.
TEST_F(ProgramTest, EmptyArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* named;
  };
  const Case cases[] = {
      {{"ekstrak", "", arch_}, kExitNoProfile, "HOME_DIR (the home directory)"},
      {{"ekstrak", home_, "  "},
       kExitNoProfile,
       "ARCHIVE_DIR (the directory of the profile files)"},
      {{"arsip", " ", arch_}, kExitDone, "HOME_DIR (the home directory)"},
      {{"bakar", home_, ""}, kExitDone, "ARCHIVE_DIR (the directory of the profile files)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + "|" + c.args[1] + "|" + c.args[2]);
    face_->message_boxes.clear();
    EXPECT_EQ(runArgs(c.args), c.exit_code);
    EXPECT_EQ(face_->message_boxes, (std::vector<tk::test::MessageBoxShown>{
                                        {std::string("Failed to start: the argument ") + c.named +
                                             " is empty.\n\nNothing has been changed.",
                                         "Error", 0}}));
    EXPECT_TRUE(fs::is_empty(home_));
    EXPECT_TRUE(fs::is_empty(arch_));
  }
}

}  // namespace

namespace {

// A folder where the program keeps a small file of its own fails the
// unpack; the Error names it.
TEST_F(ProgramTest, AFolderInTheWayIsNamed) {
  write_bytes(arch(kDefaultArchive), packed().bytes);
  fs::create_directories(fs::path(home_) / "ilhome.state");
  EXPECT_EQ(run("ekstrak"), kExitNoProfile);
  ASSERT_EQ(face_->message_boxes.size(), 1u);
  EXPECT_EQ(face_->message_boxes[0].title, "Error");
  const std::string named = (fs::path(home_) / "ilhome.state").string() +
                            " is in the way: a folder stands where ilhome keeps a file of its "
                            "own. Move it away and start again.";
  EXPECT_NE(face_->message_boxes[0].text.find(named), std::string::npos)
      << face_->message_boxes[0].text;
}

}  // namespace

namespace {

// A record this computer cannot hold is not lost with a damaged archive:
// the next pack carries it over from the archive that lost records.
TEST_F(ProgramTest, NextPackAfterADamagedArchiveKeepsWhatThisComputerCannotHold) {
  const std::string too_long(256, 'n');
  std::string bytes = test_util::make_archive(
      {{"a.txt", "first"}, {too_long, "not here"}, {"b.txt", "second"}, {"c.txt", "third"}});
  bytes.resize(bytes.size() - 6);  // c.txt is cut short
  write_bytes(arch(kDefaultArchive), bytes);
  face_->answer = tk::IDYES_;
  EXPECT_EQ(run("ekstrak"), kExitDone);
  EXPECT_EQ(read_bytes(arch(kKept)), bytes);
  EXPECT_EQ(files_in(profile()),
            (Files{{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "thi"}}));

  EXPECT_EQ(run("arsip"), kExitDone);
  EXPECT_EQ(
      read_bytes(arch(kDefaultArchive)),
      test_util::make_archive(
          {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "thi"}, {too_long, "not here"}}));
}

}  // namespace
