// A damaged archive set aside: the unpack keeps it for a rescue under a
// dated name, since the next pack writes a new archive under its own.
#pragma once

#include <string>
#include <vector>

#include "archive/reader.h"
#include "support/io_error.h"

// Copies the damaged archive `archive_name` beside it, under a name never
// taken, and puts the copy on the disk, before anything is put in place:
// the archive itself stays for the next pack to read. The copy's name, or
// empty, with `failure` saying why, when it could not be made whole.
std::string keep_damaged_copy(const std::string& archive_name, IoError& failure);
// After an unpack that wrote every file but found damaged records: the
// archive is renamed aside, never replacing a file, so that the next pack
// writes a new archive under its name and the damaged one stays for a
// rescue; the user is told which files were damaged and where the archive went.
void set_damaged_archive_aside(const std::string& archive_name,
                               const std::vector<DamagedRecord>& damaged);
