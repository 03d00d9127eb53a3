// The unpack run, as the user sees it: the chosen archive's profile is set
// up in the profile directory, and the session is tied to it.
#pragma once

#include <string>

// True when the profile directory holds the chosen archive's profile and the
// marker names it; false tells the launcher not to start the browser.
bool unpack_run();
// The reader's progress call-back.
int cb_dekompres(const std::string& name, long long position);
