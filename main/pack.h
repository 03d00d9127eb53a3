// The pack run, as the user sees it: the profile goes back into the archive
// the session's marker names.
#pragma once

#include <string>

#include "archive/writer.h"

// Whether the pack put the profile into its archive, or no profile was in
// use (no marker).
enum class PackOutcome { kNothingInUse, kSaved, kNotSaved };
PackOutcome pack_run();
// The writer's progress call-back.
int cb_kompres(const std::string& name, long index, long count);

// Shown while a profile is packed, by the pack run and by the keeping of a
// session that was never saved.
inline constexpr char kActionPack[] = "Keeping your memories...";
// The writer's options for a pack of the profile directory.
PackOptions profile_pack_options();
