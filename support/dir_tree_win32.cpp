// Windows side of the whole-directory operations: CreateDirectoryW checked
// for where the folder landed, removals and renames through handles of the
// names themselves, the removal of a tree over its listing with each folder
// held open while it is emptied; Windows has no exchange of two names in one
// step.
#include <windows.h>

#include <vector>

#include "support/dir.h"
#include "support/dir_tree.h"
#include "support/file_io.h"
#include "support/held_dirs_win32.h"
#include "support/text.h"
#include "support/wide_win32.h"

namespace {

bool clear_pinned(HANDLE pin, const std::string& path);

// After a close, a folder's deletion is made; whether it is gone is
// known only then, when nothing else holds it open.
bool gone(const std::string& path) { return entry_kind(path) == EntryKind::kMissing; }

}  // namespace

bool make_private_directory(const std::string& path) {
  // The folder's inherited rights apply, as for every file the program makes.
  const HANDLE h = make_entry(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, true);
  if (h == nullptr) return false;
  CloseHandle(h);
  return true;
}

bool make_directory_private(const std::string&) { return true; }

Exchange exchange_directories(const std::string&, const std::string&) {
  return Exchange::kUnsupported;
}

namespace {

// Removes what `path` names when it is `wanted`, through a handle of the name
// itself checked to lie where the path says.
bool remove_through_handle(const std::string& path, EntryWanted wanted) {
  const HANDLE h = open_entry(path, DELETE | FILE_WRITE_ATTRIBUTES, wanted);
  if (h == nullptr) return false;
  between_open_and_change(path);
  const bool marked = delete_by_handle(h);
  CloseHandle(h);
  return marked && gone(path);
}

}  // namespace

bool remove_empty_directory(const std::string& path) {
  // A read-only directory is removed all the same: it was the program's.
  return remove_through_handle(path, EntryWanted::kDirectory);
}

bool remove_link(const std::string& path) {
  // A link of either kind (or a junction) goes itself, never what it leads to.
  return remove_through_handle(path, EntryWanted::kLink);
}

IoResult rename_directory(const std::string& from, const std::string& to) {
  IoError fault;
  if (io_fault_now(IoFault::kRename, from, fault, to)) return fault;
  // The folder is opened itself, checked to be a real one where its path
  // says, and renamed through that handle: what takes the new name is the
  // folder looked at, never a junction or another folder swapped in for it.
  // Its failures were never the system's words for the user: none is kept.
  const HANDLE h = open_entry(from, DELETE, EntryWanted::kDirectory);
  if (h == nullptr) return IoError(IoOperation::kRename, from, 0);
  between_open_and_change(from);
  const bool renamed = rename_by_handle(h, to, false);
  CloseHandle(h);
  if (renamed) return IoResult();
  return IoError(IoOperation::kRename, from, 0);
}

bool remove_tree(const std::string& path) {
  const EntryKind kind = entry_kind(path);
  if (kind == EntryKind::kMissing) return true;
  if (kind == EntryKind::kLink) return remove_link(path);
  if (kind != EntryKind::kDirectory) return remove_file(path).ok();
  // Held without sharing its deletion while what it holds goes: no one can
  // rename it or put a junction in its place meanwhile, so every path below
  // it stays below it; then that very folder goes through its handle. A
  // junction met here goes itself.
  const HANDLE pin = open_entry(path, DELETE | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                EntryWanted::kDirectory);
  if (pin == nullptr) return entry_kind(path) == EntryKind::kLink && remove_link(path);
  const bool all = clear_pinned(pin, path);
  between_open_and_change(path);
  const bool marked = all && delete_by_handle(pin);
  CloseHandle(pin);
  return marked && gone(path);
}

namespace {

bool clear_pinned(HANDLE pin, const std::string& path) {
  // The names first, read through the held folder itself: the listing is
  // not read while it changes.
  struct Child {
    std::string name;
    DWORD attributes;
  };
  std::vector<Child> children;
  std::vector<unsigned char> buffer(64 * 1024);
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(pin, kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
      if (GetLastError() != ERROR_NO_MORE_FILES) return false;
      break;
    }
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      const std::string name = from_wide(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != "." && name != "..") children.push_back(Child{name, entry->FileAttributes});
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  bool all = true;
  for (const Child& entry : children) {
    const std::string child = join_path(path, entry.name);
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      all = remove_link(child) && all;
    } else if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      all = remove_tree(child) && all;
    } else {
      all = remove_file(child).ok() && all;
    }
  }
  return all;
}

}  // namespace
