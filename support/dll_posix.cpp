// POSIX routine linking: a built-in library "kernel32" whose five file
// routines are bound to POSIX calls taking the same arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "support/dll_link.h"
#include "support/file_io.h"
#include "support/posix_path.h"
#include "support/text.h"

namespace {

using Words = std::vector<std::intptr_t>;

// Reads argument `i` as a pointer to a C string and turns it into a POSIX path; a missing argument
// or a null pointer gives the empty string, which every routine below takes as failure.
std::string path_arg(const Words& args, std::size_t i) {
  const char* text = i < args.size() ? reinterpret_cast<const char*>(args[i]) : nullptr;
  if (text == nullptr) return std::string();
  return posix_path(text);
}

// lstat, so a link counts as existing even when what it points to is gone.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Like MoveFileA: an existing destination is never replaced, on file systems
// without a no-replace rename too (the file layer's one way to do it).
std::int32_t move_file_a(const Words& args) {
  const std::string from = path_arg(args, 0);
  const std::string to = path_arg(args, 1);
  if (from.empty() || to.empty()) return 0;
  return rename_no_replace(from, to) ? 1 : 0;
}

std::int32_t delete_file_a(const Words& args) {
  const std::string path = path_arg(args, 0);
  struct stat st {};
  // DeleteFileA removes files only; unlink of a directory fails anyway on
  // Linux, but not on every POSIX system.
  if (path.empty()) return 0;
  // The name is looked at without following a link: a link to a directory is not a directory here,
  // so the link itself is unlinked.
  const AtPath at(path);
  if (::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
    return 0;
  return ::unlinkat(at.dir(), at.name(), 0) == 0 ? 1 : 0;
}

std::int32_t create_directory_a(const Words& args) {
  const std::string path = path_arg(args, 0);
  if (path.empty()) return 0;
  const AtPath at(path);
  // The umask may take bits away from 0777, so the new directory's mode depends on it.
  return ::mkdirat(at.dir(), at.name(), 0777) == 0 ? 1 : 0;
}

// CopyFileA(source, destination, fail-if-exists).
std::int32_t copy_file_a(const Words& args) {
  const std::string from = path_arg(args, 0);
  const std::string to = path_arg(args, 1);
  // A missing third argument counts as false, so an existing destination is then opened over.
  const bool fail_if_exists = args.size() > 2 && args[2] != 0;
  // The check uses lstat, so a dangling link at the destination makes the copy fail when
  // fail-if-exists is set.
  if (from.empty() || to.empty() || (fail_if_exists && exists(to))) return 0;
  File source = File::open(from, OpenMode::kRead);
  if (!source.is_open()) return 0;
  File target = File::open(to, OpenMode::kWrite);
  if (!target.is_open()) return 0;
  std::array<char, 65536> block{};
  for (;;) {
    // Copies in 64 KiB blocks: a negative read fails the copy, and a read of 0 ends it.
    const long long got = source.read(block.data(), block.size());
    if (got < 0) return 0;
    if (got == 0) break;
    if (!target.write(block.data(), static_cast<std::size_t>(got))) return 0;
  }
  // The close decides the result, so a write that fails only at close still gives 0.
  return target.close() ? 1 : 0;
}

std::int32_t remove_directory_a(const Words& args) {
  const std::string path = path_arg(args, 0);
  if (path.empty()) return 0;
  const AtPath at(path);
  return ::unlinkat(at.dir(), at.name(), AT_REMOVEDIR) == 0 ? 1 : 0;
}

// A routine's index here is the link id that link_routine returns and call_linked looks up, so
// reordering changes every id.
constexpr std::array<BuiltInRoutine, 5> kKernel32 = {{
    {"MoveFileA", move_file_a},
    {"DeleteFileA", delete_file_a},
    {"CreateDirectoryA", create_directory_a},
    {"CopyFileA", copy_file_a},
    {"RemoveDirectoryA", remove_directory_a},
}};

}  // namespace

long link_routine(const std::string& library, const std::string& system_name,
                  const std::vector<std::uint32_t>&, std::uint32_t, bool) {
  // The library name matches in any letter case, with or without ".dll"; the routine name must
  // match exactly.
  const std::string lower = lower_ascii(library);
  if (lower != "kernel32" && lower != "kernel32.dll") return kLinkNoLibrary;
  for (std::size_t i = 0; i < kKernel32.size(); ++i) {
    if (system_name == kKernel32[i].name) return static_cast<long>(i);
  }
  return kLinkNoRoutine;
}

std::int32_t call_linked(long link_id, const std::vector<std::intptr_t>& arguments,
                         bool as_function) {
  // An unknown id gives 0; when not called as a function, the routine still runs but its result is
  // dropped.
  if (link_id < 0 || static_cast<std::size_t>(link_id) >= kKernel32.size()) return 0;
  const std::int32_t result = kKernel32[static_cast<std::size_t>(link_id)].run(arguments);
  return as_function ? result : 0;
}
