// The home and archive directories, reached once at the start and used
// through what was opened then: another program that swaps a folder of
// either, or a name on the way to them, for a link while a run goes on can
// no longer make a later call reach another directory.
#pragma once

#include <string>
#include <vector>

// While an object lives, every removal, creation, mode change and rename
// below one of `directories` is made relative to that directory as it was
// first opened (a link naming it is followed that once: the user chose the
// path), and no link met below it is gone through. A directory missing at
// the start is opened when it is first used, once made. On destruction the
// directories are let go.
class HeldDirectories {
 public:
  explicit HeldDirectories(const std::vector<std::string>& directories);
  ~HeldDirectories();
  HeldDirectories(const HeldDirectories&) = delete;
  HeldDirectories& operator=(const HeldDirectories&) = delete;
};
