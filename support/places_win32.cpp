// Windows side of the system's places: USERPROFILE, GetModuleFileNameW,
// GetVolumePathNameW, and a file's attribute data.
#include <windows.h>

#include <vector>

#include "support/dir_identity.h"
#include "support/places.h"
#include "support/wide_win32.h"

namespace {

// A module path longer than this is none the program can be run from.
constexpr DWORD kMaxModulePath = 32768;

}  // namespace

std::string user_home_directory() {
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (length == 0) return std::string();
  std::vector<wchar_t> buffer(length);
  const DWORD got = GetEnvironmentVariableW(L"USERPROFILE", buffer.data(), length);
  if (got == 0 || got >= length) return std::string();
  return from_wide(buffer.data(), got);
}

std::string running_program_path() {
  std::vector<wchar_t> buffer(kMaxModulePath);
  const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), kMaxModulePath);
  if (got == 0 || got >= kMaxModulePath) return std::string();
  return from_wide(buffer.data(), got);
}

bool is_volume_root(const std::string& directory) {
  std::wstring wide;
  if (!system_path(directory, wide)) return false;
  std::vector<wchar_t> volume(wide.size() + MAX_PATH + 2);
  if (!GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return false;
  }
  // The volume (or share) the directory lies on, compared by identity.
  return same_directory(directory, from_wide(volume.data()));
}

bool file_facts(const std::string& path, FileFacts& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  facts.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                      data.nFileSizeLow);
  facts.modified =
      unix_seconds((static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                   data.ftLastWriteTime.dwLowDateTime);
  return true;
}
