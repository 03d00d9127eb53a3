// Windows side of the whole-directory operations: CreateDirectoryW,
// RemoveDirectoryW, the removal of a tree over its listing with each folder
// held open while it is emptied, and a rename checked by file identity;
// Windows has no exchange of two names in one step.
#include <windows.h>

#include <vector>

#include "support/dir.h"
#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/text.h"
#include "support/wide_win32.h"

namespace {

// What a name stands for, the name itself when it is a link or junction.
struct Identity {
  bool directory = false;  // a real directory, no reparse point
  DWORD volume = 0;
  unsigned long long index = 0;
};

HANDLE open_itself(const std::string& path, DWORD share) {
  std::wstring wide;
  if (!system_path(path, wide)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

Identity identity_of(const std::string& path) {
  Identity identity;
  const HANDLE h = open_itself(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (h == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) {
    identity.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index =
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
  return identity;
}

// The directory held open without FILE_SHARE_DELETE; `reparse`: the name
// is a junction or link, held itself.
HANDLE pin_directory(const std::string& path, bool& reparse) {
  const HANDLE h = open_itself(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return h;
}

bool clear_pinned(const std::string& path);

}  // namespace

bool make_private_directory(const std::string& path) {
  // The folder's inherited rights apply, as for every file the program makes.
  const std::wstring wide = system_path(path);
  return CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool make_directory_private(const std::string&) { return true; }

Exchange exchange_directories(const std::string&, const std::string&) {
  return Exchange::kUnsupported;
}

bool remove_empty_directory(const std::string& path) {
  const std::wstring wide = system_path(path);
  if (RemoveDirectoryW(wide.c_str()) != 0) return true;
  // A read-only directory is removed all the same: it was the program's.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveDirectoryW(wide.c_str()) != 0;
}

bool remove_link(const std::string& path) {
  // A link to a directory (or a junction) goes as a directory, one to a file
  // as a file; neither touches what it leads to.
  const std::wstring wide = system_path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RemoveDirectoryW(wide.c_str()) != 0;
  }
  return DeleteFileW(wide.c_str()) != 0;
}

bool rename_directory(const std::string& from, const std::string& to) {
  const Identity before = identity_of(from);
  if (!before.directory || !rename_no_replace(from, to)) return false;
  const Identity after = identity_of(to);
  if (after.directory && after.volume == before.volume && after.index == before.index) return true;
  // Swapped for a link or another folder between the look and the rename:
  // whatever it is goes back.
  rename_no_replace(to, from);
  return false;
}

bool remove_tree(const std::string& path) {
  const EntryKind kind = entry_kind(path);
  if (kind == EntryKind::kMissing) return true;
  if (kind == EntryKind::kLink) return remove_link(path);
  if (kind != EntryKind::kDirectory) return remove_file(path);
  // Held without sharing its deletion while what it holds goes: no one can
  // rename it or put a junction in its place meanwhile, so every path below
  // it stays below it. A junction met here goes itself.
  bool reparse = false;
  const HANDLE pin = pin_directory(path, reparse);
  if (pin == INVALID_HANDLE_VALUE) return false;
  if (reparse) {
    CloseHandle(pin);
    return remove_link(path);
  }
  const bool all = clear_pinned(path);
  CloseHandle(pin);
  // Between the close and the removal only a junction can take the name,
  // and a junction is removed itself.
  return remove_empty_directory(path) && all;
}

namespace {

bool clear_pinned(const std::string& path) {
  // The names first: the listing is not read while it changes.
  std::vector<DirEntry> entries;
  const bool listed = list_dir_each(
      path,
      [&entries](const DirEntry& entry) {
        if (entry.name != "." && entry.name != "..") entries.push_back(entry);
        return true;
      },
      EntryDetail::kNameAndKind);
  if (!listed) return false;
  bool all = true;
  for (const DirEntry& entry : entries) {
    const std::string child = join_path(path, entry.name);
    if (entry.is_link()) {
      all = remove_link(child) && all;
    } else if (entry.is_directory()) {
      all = remove_tree(child) && all;
    } else {
      all = remove_file(child) && all;
    }
  }
  return all;
}

}  // namespace
