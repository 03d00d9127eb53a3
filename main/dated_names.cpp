// The dated names of what is kept aside, and the search for a free one.
#include "main/dated_names.h"

#include <cstdio>

#include "main/state.h"
#include "support/text.h"
#include "support/windows_names.h"

namespace {

constexpr char kReplacement = '_';
constexpr std::size_t kMaxNameBytes = 255;
constexpr unsigned char kDelete = 0x7F;
// Bounds the search for a free name.
constexpr int kMaxCounter = 1000;

// Bytes that Windows refuses in a file name, and DEL: a name made on one
// system must open on the other.
bool refused_in_names(unsigned char c) { return c == kDelete || refused_in_windows_names(c); }

// Whether Windows would take a name beginning with `stem` and a blank for a
// device. Without a dot in the stem, the part before the first dot holds the
// added blank and what follows it, and no device name does.
bool names_a_device(const std::string& stem) {
  return stem.find('.') != std::string::npos && is_windows_device_name(stem);
}

// Drops the bytes after `length`, and with them the start of a character
// of several bytes that would be cut in two.
std::string cut_to(std::string text, std::size_t length) {
  if (text.size() <= length) return text;
  std::size_t at = length;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

// " (why YYYY-MM-DD HH.MM)": minutes with a dot, as Windows refuses the colon.
std::string dated(const char* why, const LocalTime& when) {
  char text[64];
  std::snprintf(text, sizeof text, " (%s %04d-%02d-%02d %02d.%02d)", why, when.year, when.month,
                when.day, when.hour, when.minute);
  return text;
}

// From 2 on, the counter after a blank.
std::string counted(int counter) {
  std::string text;
  // Appended in two steps: GCC 12 warns wrongly about `" " + string` here.
  if (counter > 1) {
    text += ' ';
    text += std::to_string(counter);
  }
  return text;
}

// The name of an archive kept aside: its own name, why and when it was kept
// ("unsaved", "damaged"), then, from 2 on, the counter.
std::string kept_archive_name(const std::string& marker_name, const char* why,
                              const LocalTime& when, int counter) {
  const std::size_t extension = sizeof kArchiveExtension - 1;
  std::string stem = marker_name;
  if (match_nocase(1, last_chars(stem, static_cast<long>(extension)), kArchiveExtension) != 0) {
    stem.resize(stem.size() - extension);
  }
  for (char& c : stem) {
    if (refused_in_names(static_cast<unsigned char>(c))) c = kReplacement;
  }
  if (names_a_device(stem)) stem.insert(stem.begin(), kReplacement);
  const std::string ending = dated(why, when) + counted(counter) + kArchiveExtension;
  return cut_to(stem, kMaxNameBytes - ending.size()) + ending;
}

}  // namespace

std::string recovery_archive_name(const std::string& marker_name, const LocalTime& when,
                                  int counter) {
  return kept_archive_name(marker_name, "unsaved", when, counter);
}

std::string damaged_archive_name(const std::string& archive_name, const LocalTime& when,
                                 int counter) {
  return kept_archive_name(archive_name, "damaged", when, counter);
}

std::string aside_name(const LocalTime& when, int counter) {
  // The words of the folder's name open its bracket themselves.
  const std::string date = dated("", when);
  return kMovedAsidePrefix + date.substr(3) + counted(counter);
}

std::string take_dated_name(const std::function<std::string(int counter)>& name_for,
                            const std::function<NameTry(const std::string& name)>& take) {
  for (int counter = 1; counter <= kMaxCounter; ++counter) {
    const std::string name = name_for(counter);
    switch (take(name)) {
      case NameTry::kTaken:
        return name;
      case NameTry::kFailed:
        return std::string();
      case NameTry::kInUse:
        break;
    }
  }
  return std::string();
}
