// Path cleaning and wildcard matching for the directory listing.
#include "support/dir_match.h"

#include <cstddef>

#include "support/text.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Both sides as values with an end marker that equals no byte, read in
// place: the exclusions are matched against every file of a profile.
// `equal` says whether a pattern byte that is not "?" meets a text byte.
template <typename Equal>
bool match_with_end_markers(const std::string& pattern, const std::string& text, Equal equal) {
  constexpr int kEnd = -1;
  constexpr int kStar = '*';
  constexpr int kAny = '?';
  const auto at = [](const std::string& s, std::size_t i) {
    return i < s.size() ? static_cast<int>(static_cast<unsigned char>(s[i])) : kEnd;
  };
  const std::size_t p_size = pattern.size() + 1;
  const std::size_t t_size = text.size() + 1;
  const auto p = [&](std::size_t i) { return at(pattern, i); };
  const auto t = [&](std::size_t i) { return at(text, i); };
  // The end marker meets only the end marker.
  const auto meets = [&](int pc, int tc) {
    return (pc == kEnd || tc == kEnd) ? pc == tc : equal(pc, tc);
  };

  std::size_t i = 0;
  std::size_t j = 0;
  while (j < t_size) {
    if (!(p(i) == kAny || meets(p(i), t(j)))) {
      if (p(i) != kStar) return false;
      while (p(i) == kStar) ++i;
      if (p(i) == kEnd) return true;
      // The segment runs to the next star, or through the end marker.
      std::size_t seg_end = i;
      while (p(seg_end) != kStar && p(seg_end) != kEnd) ++seg_end;
      if (p(seg_end) == kEnd) ++seg_end;
      const std::size_t seg_len = seg_end - i;
      bool found = false;
      std::size_t k = j;
      for (; k + seg_len <= t_size; ++k) {
        bool same = true;
        for (std::size_t m = 0; m < seg_len && same; ++m) {
          same = p(i + m) == kAny || meets(p(i + m), t(k + m));
        }
        if (same) {
          found = true;
          break;
        }
      }
      if (!found) return false;
      i = seg_end - 1;
      j = k + seg_len - 1;
    }
    ++i;
    ++j;
    if (i >= p_size) return j >= t_size;
  }
  return false;
}

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& text, WildcardBytes bytes) {
  if (bytes == WildcardBytes::kExact) {
    return match_with_end_markers(pattern, text, [](int pc, int tc) { return pc == tc; });
  }
  return match_with_end_markers(pattern, text, [](int pc, int tc) {
    return fold(static_cast<char>(pc)) == fold(static_cast<char>(tc));
  });
}

std::string listing_path(const std::string& path) { return drop_trailing(path, " \t\\"); }

bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool listing_name_matches(const std::string& pattern, const std::string& name) {
  if (wildcard_match(pattern, name, WildcardBytes::kListing)) return true;
  const std::size_t size = pattern.size();
  if (size >= 2 && pattern[size - 2] == '.' && pattern[size - 1] == '*' &&
      name.find('.') == std::string::npos) {
    return wildcard_match(pattern.substr(0, size - 2), name, WildcardBytes::kListing);
  }
  return false;
}

bool matches_every_name(const std::string& pattern) {
  // "*.*" matches a name with a dot through its stars and one without
  // through the ".*" rule above.
  return pattern == "*" || pattern == "*.*";
}
