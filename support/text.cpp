// Text and path helpers. Positions count from 1; every helper has a result for
// every argument, so callers never have to guard the edges themselves.
#include "support/text.h"

#include <cstddef>

namespace {

// Number of bytes a position-from-1 argument leaves before it, clamped to the text.
std::size_t offset_of(const std::string& text, long position) {
  // Positions of 1 or less count as the start; e.g. position 3 in "abcdef" leaves 2 bytes before
  // it, and position 10 is clamped to 6.
  if (position <= 1) return 0;
  // Here position is at least 2, so the subtraction cannot go negative before the unsigned cast.
  const auto offset = static_cast<unsigned long>(position - 1);
  return offset >= text.size() ? text.size() : static_cast<std::size_t>(offset);
}

bool is_blank(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

}  // namespace

// The first n bytes; a count past the end gives the whole text, e.g. head("abc", 5) is "abc".
std::string head(const std::string& text, long n) {
  if (n <= 0) return std::string();
  if (static_cast<unsigned long>(n) >= text.size()) return text;
  return text.substr(0, static_cast<std::size_t>(n));
}

// The text from position n on, so tail_from("abc", 2) is "bc"; n of 0 or less gives the whole
// text, and n past the length, such as 4 here, gives "".
std::string tail_from(const std::string& text, long n) {
  const long length = static_cast<long>(text.size());
  if (n > length) return std::string();
  return text.substr(offset_of(text, n));
}

// The last n bytes, or the whole text when it is no longer than n.
std::string last_chars(const std::string& text, long n) {
  if (n <= 0) return std::string();
  if (text.size() <= static_cast<unsigned long>(n)) return text;
  return text.substr(text.size() - static_cast<std::size_t>(n));
}

// The position from 1 of the first occurrence at or after start, e.g. match_from(3, "abcabc",
// "bc") searches from offset 2, finds 4 and returns 5; an empty part is found at 1 unless start
// lies past the end, so even match_from(1, "", "") is 0.
long match_from(long start, const std::string& text, const std::string& part) {
  const long length = static_cast<long>(text.size());
  if (start > length) return 0;
  if (part.empty()) return 1;
  const std::size_t found = text.find(part, offset_of(text, start));
  return found == std::string::npos ? 0 : static_cast<long>(found) + 1;
}

// Both texts are lowered first, so only A-Z match across case.
long match_nocase(long start, const std::string& text, const std::string& part) {
  return match_from(start, lower_ascii(text), lower_ascii(part));
}

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool contains_nocase(const std::string& text, const std::string& part) {
  // An empty part is found in any text but the empty one, which keeps the same answer as
  // match_nocase(1, text, part) there too.
  if (part.empty()) return !text.empty();
  if (text.size() < part.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size() && lowered(text[at + i]) == lowered(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// Each separator adds one piece, so "a,,b" split on "," gives "a", "", "b"; an empty text gives
// one empty piece.
std::vector<std::string> split_text(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t found = text.find(separator, from);
    if (found == std::string::npos) break;
    pieces.push_back(text.substr(from, found - from));
    from = found + separator.size();
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  // The search resumes right after each occurrence in the original text, which
  // is the same as resuming right after the inserted text: the replacement is
  // never searched, so a `to` containing `from` cannot loop.
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  for (;;) {
    const std::size_t found = text.find(from, done);
    if (found == std::string::npos) break;
    result.append(text, done, found - done);
    result += to;
    done = found + from.size();
  }
  result.append(text, done, std::string::npos);
  return result;
}

// Positions from 1, in ascending order; empty when the byte never occurs.
std::vector<long> find_all(char value, const std::string& text) {
  std::vector<long> positions;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == value) positions.push_back(static_cast<long>(i) + 1);
  }
  return positions;
}

// At most one backslash is dropped from each side of the joint, e.g. "dir\" and "\f" give "dir\f";
// an empty first returns second as it is.
std::string join_path(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  std::string left = first;
  if (left.back() == '\\') left.pop_back();
  if (second.empty()) return left;
  const std::size_t skip = second.front() == '\\' ? 1 : 0;
  left += '\\';
  left.append(second, skip, std::string::npos);
  return left;
}

// Only newline, carriage return, tab and space count as blank; an all-blank text gives "".
std::string trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A keep beyond the text's size leaves it whole.
std::string drop_trailing(const std::string& text, std::string_view bytes, std::size_t keep) {
  std::size_t end = text.size();
  while (end > keep && bytes.find(text[end - 1]) != std::string_view::npos) --end;
  return text.substr(0, end);
}

std::string strip_extension(const std::string& text) {
  // The last dot anywhere in the text is taken, even one in a directory component.
  const std::size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string chomp_line(const std::string& text) {
  // Only one end byte goes, so "x\r\n" becomes "x\r".
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    return text.substr(0, text.size() - 1);
  }
  return text;
}

// Bytes outside A-Z, those above 127 included, are copied unchanged.
std::string lower_ascii(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return result;
}
