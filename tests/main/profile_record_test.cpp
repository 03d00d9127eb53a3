// The record in the home directory of what became of the profile, as it is
// stored: each word read back, one cut short or damaged, one not written
// whole. What each run notes in it is the session's (session_test.cpp).
#include "main/profile_record.h"

#include "tests/main/program_fixture.h"
#include "tests/test_util/case_name.h"

namespace {

class RecordTest : public ProgramTest {
 protected:
  fs::path record() const { return root_ / "home" / kProfileRecordName; }
  void setArguments() { program_setup({"ilhome", "ekstrak", home_, arch_}); }
};

struct RecordBytes {
  const char* what;
  std::string bytes;
  ProfileRecord read;
};

void PrintTo(const RecordBytes& row, std::ostream* out) { *out << '"' << row.what << '"'; }

class RecordReading : public RecordTest, public ::testing::WithParamInterface<RecordBytes> {};

// Only the exact words count: anything cut short, zeroed or foreign is
// unknown, which makes the next unpack keep the profile rather than drop it.
TEST_P(RecordReading, TakesOnlyTheExactWords) {
  const RecordBytes& r = GetParam();
  setArguments();
  write_bytes(record(), r.bytes);
  EXPECT_EQ(read_profile_record(), r.read);
}

const RecordBytes kRecordBytes[] = {
    {"saved", "saved", ProfileRecord::kSaved},
    {"wiped", "wiped", ProfileRecord::kWiped},
    {"unsaved", "unsaved", ProfileRecord::kUnsaved},
    {"swapping", "swapping", ProfileRecord::kSwapping},
    {"cut short", "sav", ProfileRecord::kUnknown},
    {"zeroed by a burn", std::string(4096, '\0'), ProfileRecord::kUnknown},
    {"empty", "", ProfileRecord::kUnknown},
    {"with a line end", "saved\n", ProfileRecord::kUnknown},
    {"in capitals", "SAVED", ProfileRecord::kUnknown},
    {"a word and more", "saved" + std::string(100, 'x'), ProfileRecord::kUnknown},
    {"unsaved with a session", "unsaved\n0123456789abcdef", ProfileRecord::kUnsaved},
    {"a session cut to nothing", "unsaved\n", ProfileRecord::kUnknown},
    {"a session that is no token", "unsaved\n01234 6789", ProfileRecord::kUnknown},
    {"with a note", "unsaved placed 1234", ProfileRecord::kUnsaved},
    {"with a note of 0", "saved placed 0", ProfileRecord::kSaved},
    {"with a note cut short", "saved placed ", ProfileRecord::kUnknown},
    {"with a note of no number", "saved placed 12x", ProfileRecord::kUnknown},
    {"with a note of a sign", "saved placed -1", ProfileRecord::kUnknown},
    {"with a note of leading zeros", "saved placed 0012", ProfileRecord::kUnknown},
    {"with a note past 64 bits", "saved placed 9223372036854775808", ProfileRecord::kUnknown},
    {"with a note and a line end", "saved placed 12\n", ProfileRecord::kUnknown},
    {"with a note and a session", "unsaved placed 12\n0123456789abcdef", ProfileRecord::kUnsaved},
    {"with a session and a bad note", "unsaved placed x\n0123456789abcdef",
     ProfileRecord::kUnknown},
};
INSTANTIATE_TEST_SUITE_P(Bytes, RecordReading, ::testing::ValuesIn(kRecordBytes),
                         test_util::NameByWhat());

TEST_F(RecordTest, MissingRecordIsUnknownAndEachWordReadsBack) {
  setArguments();
  EXPECT_EQ(read_profile_record(), ProfileRecord::kUnknown);
  for (ProfileRecord r : {ProfileRecord::kSaved, ProfileRecord::kWiped, ProfileRecord::kUnsaved,
                          ProfileRecord::kSwapping}) {
    ASSERT_TRUE(write_profile_record(r));
    EXPECT_EQ(read_profile_record(), r);
  }
}

TEST_F(RecordTest, RecordThatCannotBeWrittenSaysSo) {
  setArguments();
  ASSERT_TRUE(write_profile_record(ProfileRecord::kSaved));
  for (IoFault fault : {IoFault::kOpen, IoFault::kWrite, IoFault::kSync, IoFault::kClose}) {
    io_fail_nth(fault, 1);
    EXPECT_FALSE(write_profile_record(ProfileRecord::kWiped));
    io_clear_faults();
    // Never the word asked for when it was not written whole.
    EXPECT_NE(read_profile_record(), ProfileRecord::kWiped);
    ASSERT_TRUE(write_profile_record(ProfileRecord::kSaved));
  }
}

}  // namespace
