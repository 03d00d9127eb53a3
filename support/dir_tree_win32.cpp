// Windows side of the whole-directory operations: CreateDirectoryW,
// RemoveDirectoryW and the removal of a tree over its listing; Windows has no
// exchange of two names in one step.
#include <windows.h>

#include <vector>

#include "support/dir.h"
#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/text.h"
#include "support/wide_win32.h"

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
  if (entry_kind(from) != EntryKind::kDirectory || !rename_no_replace(from, to)) return false;
  if (entry_kind(to) == EntryKind::kDirectory) return true;
  // Swapped for a link between the look and the rename: it goes back.
  rename_no_replace(to, from);
  return false;
}

bool remove_tree(const std::string& path) {
  const EntryKind kind = entry_kind(path);
  if (kind == EntryKind::kMissing) return true;
  if (kind == EntryKind::kLink) return remove_link(path);
  if (kind != EntryKind::kDirectory) return remove_file(path);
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
  return remove_empty_directory(path) && all;
}
