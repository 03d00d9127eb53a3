// Keeping a session that was never saved: when a start finds the profile of
// an earlier session that no pack saved, still in place or moved aside by
// another stick's unpack, that profile goes into an archive of its own on its
// stick before anything can overwrite it.
#pragma once

// At the start of an unpack: packs a profile left by a session that was
// never saved into an archive of its own and says so. False when that
// profile is there but could not be kept (the pack failure message shown).
bool keep_unsaved_session();
// At any start with a stick whose session another stick's unpack moved
// aside in this home: that session goes into an archive of its own on the
// stick, as an unsaved session does, and then leaves the home. False when
// it could not be kept (the pack failure shown; nothing changed).
bool keep_session_moved_aside();
