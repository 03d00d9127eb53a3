// Windows side of the held directories: each is held open without sharing
// its deletion, so that while a run goes on neither it nor its name can be
// removed, renamed or replaced by a junction.
#include <windows.h>

#include "support/held_dirs.h"
#include "support/wide_win32.h"

namespace {

std::vector<HANDLE>& held() {
  static std::vector<HANDLE> handles;
  return handles;
}

}  // namespace

HeldDirectories::HeldDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    std::wstring wide;
    if (directory.empty() || !system_path(directory, wide)) continue;
    // A missing directory is made by the run; it is not held then.
    const HANDLE h =
        CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) held().push_back(h);
  }
}

HeldDirectories::~HeldDirectories() {
  for (const HANDLE h : held()) CloseHandle(h);
  held().clear();
}
