// The dated names under which this program keeps things aside: the archive
// of a session that was never saved, a damaged archive, a profile moved
// aside, and the one search for the first of them that nothing has yet.
#pragma once

#include <functional>
#include <string>

#include "support/clock.h"

// The name of the archive that keeps the unsaved profile of the archive the
// marker names: its name with when it was kept, then, from 2 on, the counter.
// A name of one file, at most 255 bytes, that both systems accept.
std::string recovery_archive_name(const std::string& marker_name, const LocalTime& when,
                                  int counter);
// The same for the archive an unpack found damaged: " (damaged ...)".
std::string damaged_archive_name(const std::string& archive_name, const LocalTime& when,
                                 int counter);
// A profile no archive holds, moved aside by an unpack, begins with the
// first; one the user chose to keep when a burn asked, with the second:
// the burn never wipes it or asks about it again.
inline constexpr char kMovedAsidePrefix[] = "profile (not saved, moved aside ";
inline constexpr char kKeptAsidePrefix[] = "profile (kept, not saved, moved aside ";
// One a burn wiped after the user's Yes: it holds zeros, and no burn asks
// about it again.
inline constexpr char kWipedAsidePrefix[] = "profile (wiped, moved aside ";
// The name of the folder an unsaved profile is moved aside to: when it
// was, and from 2 on, the counter.
std::string aside_name(const LocalTime& when, int counter);

// What one try to take a name came to.
enum class NameTry {
  kTaken,   // the name is ours now
  kInUse,   // something has that name already: the next one is tried
  kFailed,  // the try failed otherwise; another name would not help
};
// Tries the names `name_for` gives for the counters 1, 2, ... with `take`
// until one is taken, at most a bound of them (a directory holding that
// many of one minute is not one this program made). The name taken; empty
// when none was.
std::string take_dated_name(const std::function<std::string(int counter)>& name_for,
                            const std::function<NameTry(const std::string& name)>& take);
