// The pack run: the profile goes back into the archive the marker names, and
// only the profile the marker's own unpack set up.
#include "main/pack.h"

#include "main/messages.h"
#include "main/session.h"
#include "main/state.h"
#include "main/status.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"

int cb_kompres(const std::string& name, long index, long count) {
  show_progress(name, index, count);
  return 0;
}

PackOptions profile_pack_options() {
  PackOptions options{cb_kompres, nullptr};
  options.skip_directory = profile_skipped_directory();
  return options;
}

PackOutcome pack_run() {
  // Read first: a record that cannot be read is no failure of the pack.
  const long long placed = placed_archive_size();
  std::string name;
  PackReport refusal;
  const Marker marker = read_marker(name, &refusal.failure);
  if (marker == Marker::kAbsent) return PackOutcome::kNothingInUse;
  const std::string archive = join_path(archive_dir(), name);
  // Every failure leaves the marker where it is: the profile directory then
  // holds the only copy of this session, and the next pack tries again.
  if (marker == Marker::kRefused) {
    show_pack_failure(archive, refusal);
    return PackOutcome::kNotSaved;
  }
  // But for a profile that another unpack put in place of this session's
  // (another stick's, or a home where the session never was): that profile
  // must never replace this archive, now or at any later pack, so the
  // marker goes. The session itself, if it was here, was moved aside by
  // that unpack.
  const bool here = marker_session_is_here();
  if (!here) {
    // Its session is moved aside in this home, and could not be kept on
    // the stick just now (that failure shown): the marker stays, to lead it
    // home at the next start.
    std::string named;
    if (!marker_session_moved_aside(named).empty()) return PackOutcome::kNotSaved;
    forget_marker();
    show_foreign_profile(archive);
    return PackOutcome::kNotSaved;
  }
  show_status(kActionPack);
  PackReport report;
  PackOptions options = profile_pack_options();
  options.placed_archive_size = placed;
  const int packed = kompres(profile_dir(), archive, options, report);
  flush_progress();
  if (packed < 0) {
    show_pack_failure(archive, report);
    return PackOutcome::kNotSaved;
  }
  note_pack_saved(archive, report, report.listed);
  show_unread_warning(report);
  return PackOutcome::kSaved;
}
