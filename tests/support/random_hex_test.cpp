// Random names and tokens: their length and digits, and that two differ.
#include "support/random_hex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

namespace {

class RandomHexLength : public testing::TestWithParam<std::size_t> {};

TEST_P(RandomHexLength, GivesThatManySmallHexDigits) {
  const std::string text = random_hex(GetParam());
  EXPECT_EQ(GetParam(), text.size());
  EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789abcdef")) << text;
}

// Across the boundaries of the generator's 32-bit words.
INSTANTIATE_TEST_SUITE_P(Lengths, RandomHexLength, testing::Values(0u, 1u, 7u, 8u, 9u, 32u));

TEST(RandomHex, TokensDoNotRepeat) {
  // 128 bits each: a repeat among these means the source is not random.
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(seen.insert(random_hex(32)).second);
}

TEST(RandomHex, EveryDigitTurnsUp) {
  // A nibble taken from the wrong bits (a shift too far) leaves digits out.
  const std::string text = random_hex(4096);
  for (const char digit : std::string("0123456789abcdef")) {
    EXPECT_NE(std::string::npos, text.find(digit)) << digit;
  }
}

}  // namespace
