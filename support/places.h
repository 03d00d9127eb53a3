// Places the system knows about that no file name tells: the user's own home
// directory, the running program's file, the roots of volumes and shares,
// and the size and age of a file, as the burn's and the pack's checks need
// them.
#pragma once

#include <string>

// The user's own home directory (the profile folder on Windows), in the
// program's backslash form; empty when the system names none.
std::string user_home_directory();
// The running program's own file, in the program's backslash form; empty when
// the system cannot tell.
std::string running_program_path();
// Whether the directory is the root of a volume or of a network share (a
// mount point counts: it is the root of what is mounted there).
bool is_volume_root(const std::string& directory);

// A plain file's size and last modification, in whole seconds since
// 1970-01-01 UTC on every system, so that two computers read one file alike.
struct FileFacts {
  long long size = 0;
  long long modified = 0;
};
// False when the file cannot be asked about (a link is not followed).
bool file_facts(const std::string& path, FileFacts& facts);
