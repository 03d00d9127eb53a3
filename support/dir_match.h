// Pieces of the directory listing that do not depend on the platform: how a
// listing path is cleaned, and how a wildcard matches a name. The one wildcard
// matcher of the program lives here; the exclusion patterns use it too.
#pragma once

#include <string>

// How the bytes of a pattern other than "*" and "?" meet the text's bytes.
enum class WildcardBytes {
  // Equal bytes only.
  kExact,
  // The letters A-Z equal to a-z.
  kListing,
};
// Yes when the whole text matches the whole pattern: "*" any run of bytes,
// the empty run included, "?" exactly one byte. Each run between stars is
// placed at its first fit after what came before it, and a "*" of the text
// standing where the pattern has a "*" is taken as an equal byte, not as the
// start of a run: the exclusion patterns have always been matched so.
bool wildcard_match(const std::string& pattern, const std::string& text, WildcardBytes bytes);

// The path without its trailing spaces, tabs and backslashes.
std::string listing_path(const std::string& path);
bool has_wildcard(const std::string& text);
// The listing's wildcard rules: wildcard_match with the letters A-Z equal to
// a-z, and a pattern ending in ".*" also matching names without an extension,
// so that "*.*" matches every name.
bool listing_name_matches(const std::string& pattern, const std::string& name);
// True for the patterns that every name matches ("*", "*.*"), so that a
// listing need not test each name.
bool matches_every_name(const std::string& pattern);
