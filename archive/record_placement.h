// Where a record of an archive goes below a profile directory, and whether
// this computer can hold it there: the one test that both the unpack, which
// writes the records, and the pack, which keeps in the new archive exactly
// the records the unpack could not put here, apply to a stored name.
#pragma once

#include <string>

#include "archive/record_scan.h"
#include "support/confined.h"

// The directory the unpack writes below and the first part of every target's
// name below it: the profile directory's own name goes through the same
// link checks as the stored names (a link there would lead the files out).
struct TargetRoot {
  std::string base;
  std::string prefix;  // "" or the last component of the root and a backslash
};
TargetRoot split_root(const std::string& root);

// The target's name below the base: the prefix, then the stored name with
// its slashes turned into the program's backslashes.
std::string target_name(const std::string& prefix, const std::string& stored_name);

class RecordPlacement {
 public:
  explicit RecordPlacement(const std::string& root);
  NameFit fit(const std::string& stored_name) const;

 private:
  std::string prefix_;
  ConfinedTree tree_;
};
