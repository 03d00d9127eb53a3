// list_archive ARCHIVE SCRATCH_DIR: lists a profile archive as the program
// itself reads it. The archive is unpacked below SCRATCH_DIR (SCRATCH_DIR\profile
// standing in for a home's profile) by the program's own reader, so that what
// is listed is what an "ekstrak" would restore: each record's stored name and
// stored data length, in archive order, then the settings file's text as it is
// stored (the reader puts the home's path in place of the placeholder; putting
// the placeholder back gives the stored text).
//
// list_archive --check ARCHIVE: reads the whole archive, writing nothing, as
// an unpack reads it: how many files are whole, each record whose data do not
// match their checksum, each one cut short, and each place where the layout
// breaks with what follows it. Exit code 0 only for a whole archive, 1 when
// it holds a damaged record or its layout is damaged, 2 for a wrong call, 3
// when it cannot be opened or read or is no profile archive.
//
// list_archive --extract ARCHIVE DIR: sets every file that can be read from
// the archive, damaged or not, up below DIR, touching no profile: the way to
// a profile's files when the program itself refuses the archive. Exit codes
// as for --check.
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/reader.h"
#include "support/command_line.h"
#include "support/console.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"
#include "support/utf8.h"

namespace {

// Through the program's console calls: names are UTF-8, and a Windows console
// shows them only through its wide call.
void say(const std::string& text) { console_write_out(text + "\n"); }
void complain(const std::string& text) { console_write_err("list_archive: " + text + "\n"); }

// The name padded to a column of `width` characters.
std::string padded(const std::string& name, std::size_t width) {
  const std::size_t length = utf16_length(name);
  return length >= width ? name : name + std::string(width - length, ' ');
}

// What an unpack or check found, said line by line; the exit code.
int tell(const std::string& archive, const UnpackReport& report) {
  if (report.outcome == UnpackOutcome::kCannotOpen) {
    complain("cannot open " + archive);
    return 3;
  }
  if (report.outcome == UnpackOutcome::kNotAnArchive) {
    complain(archive + " is not a profile archive");
    return 3;
  }
  if (report.outcome == UnpackOutcome::kReadError) {
    complain("cannot read " + archive + ": " + report.failure.reason());
    return 3;
  }
  for (const DamagedRecord& record : report.damaged) {
    say("damaged: " + record.name + " (data at byte " + std::to_string(record.data_position) + ")");
  }
  for (const std::string& name : report.cut_short) {
    say("cut short: " + name + " (the bytes that are there are kept)");
  }
  for (const LostPlace& place : report.lost) {
    const std::string after =
        place.after.empty() ? "right after the start" : "after " + place.after;
    say("layout breaks at byte " + std::to_string(place.position) + ", " + after + ": " +
        (place.at_end ? "the archive ends there, every file after it is lost"
                      : "a file was found again further on, files between may be missing"));
  }
  say(std::to_string(report.whole_records) + " files whole, " +
      std::to_string(report.damaged.size()) + " of them damaged, " +
      std::to_string(report.cut_short.size()) + " cut short");
  if (report.outcome == UnpackOutcome::kIncomplete) {
    say("not every file could be written");
    return 1;
  }
  if (!report.damaged.empty() || report.outcome != UnpackOutcome::kComplete) return 1;
  say(archive + ": every record is whole");
  return 0;
}

int check(const std::string& archive) {
  UnpackReport report;
  check_archive(archive, report);
  return tell(archive, report);
}

int extract(const std::string& archive, const std::string& directory) {
  UnpackReport report;
  dekompres(directory, archive, nullptr, report);
  return tell(archive, report);
}

}  // namespace

int main(int argc, char** argv) {
  // In UTF-8 on every system, like the program's own arguments.
  const std::vector<std::string> args = program_arguments(argc, argv);
  if (args.size() == 3 && args[1] == "--check") return check(args[2]);
  if (args.size() == 4 && args[1] == "--extract") return extract(args[2], args[3]);
  if (args.size() != 3 || args[1].rfind("--", 0) == 0) {
    console_write_err(
        "usage: list_archive ARCHIVE SCRATCH_DIR\n"
        "       list_archive --check ARCHIVE\n"
        "       list_archive --extract ARCHIVE DIR   (every readable file, below DIR)\n");
    return 2;
  }
  const std::string archive = args[1];
  const std::string home = args[2];
  const std::string root = join_path(home, "profile");
  std::vector<std::string> names;
  UnpackReport report;
  dekompres(
      root, archive,
      [&](const std::string& name, long long) {
        names.push_back(name);
        return 0;
      },
      report);
  if (report.outcome == UnpackOutcome::kCannotOpen) {
    complain("cannot open " + archive);
    return 1;
  }
  if (report.outcome == UnpackOutcome::kNotAnArchive) {
    complain(archive + " is not a profile archive");
    return 1;
  }
  // A damaged archive is listed with what could be read; --check tells more.
  if (report.outcome != UnpackOutcome::kComplete) {
    complain(archive + " is not whole; list_archive --check " + archive + " says why");
  }
  std::string settings;
  bool has_settings = false;
  for (const std::string& name : names) {
    std::string data = read_file(join_path(root, name)).value_or(std::string());
    if (is_settings_file(name)) {
      data = substitute_on_write(data, home);
      settings = data;
      has_settings = true;
    }
    const std::string size = std::to_string(data.size());
    say("  " + padded(name, 28) + " " + std::string(size.size() < 6 ? 6 - size.size() : 0, ' ') +
        size + " bytes");
  }
  say("  (" + std::to_string(file_size64(archive)) + " bytes in all)");
  if (has_settings) {
    say(std::string("\n== the settings file as stored: the home directory became ") +
        kRootPlaceholder);
    while (!settings.empty() && settings.back() == '\n') settings.pop_back();
    std::size_t start = 0;
    while (start <= settings.size()) {
      std::size_t end = settings.find('\n', start);
      if (end == std::string::npos) end = settings.size();
      say("  " + settings.substr(start, end - start));
      start = end + 1;
    }
  }
  return 0;
}
