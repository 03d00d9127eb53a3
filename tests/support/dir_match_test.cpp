// The listing's wildcard rules: letter case, the ".*" ending, and the cleaned
// listing path.
#include "support/dir_match.h"

#include <gtest/gtest.h>

namespace {

TEST(ListingNameMatches, PatternsAgainstNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.ilhome", "Work.ilhome", true},
      {"*.ilhome", "Work.ILHOME", true},
      {"*.ILHOME", "work.ilhome", true},
      {"*.ilhome", "Work.ilhome.bak", false},
      {"*.ilhome", "ilhome", false},
      {"tmp*.part", "tmp1A2b.part", true},
      {"tmp*.part", "tmp.par", false},
      {"a?c", "ABC", true},
      {"a?c", "ac", false},
      {"*.*", "noextension", true},
      {"*.*", "with.dot", true},
      {"*.*", ".", true},
      {"name.*", "name", true},
      {"name.*", "NAME.txt", true},
      {"name.*", "names", false},
      {"*", "*b", false},  // a star of the name meets the pattern's star as an equal byte
      {"\xC4*", "\xC4x", true},
      {"\xC4*", "\xE4x", false},  // only A-Z fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, listing_name_matches(c.pattern, c.name)) << c.pattern << " vs " << c.name;
  }
}

TEST(WildcardMatch, LetterCaseFoldsOnlyForTheListing) {
  EXPECT_TRUE(wildcard_match("A*b", "aXB", WildcardBytes::kListing));
  EXPECT_FALSE(wildcard_match("A*b", "aXB", WildcardBytes::kExact));
  EXPECT_TRUE(wildcard_match("a*B", "aXB", WildcardBytes::kExact));
}

TEST(ListingPath, DropsTrailingBlanksAndBackslashes) {
  EXPECT_EQ("C:\\x", listing_path("C:\\x\\ \t\\"));
  EXPECT_EQ("a b", listing_path("a b"));
  EXPECT_EQ("", listing_path(" \\"));
}

}  // namespace
