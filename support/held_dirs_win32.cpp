// Windows side of the held directories: each is held open without sharing
// its deletion, so that while a run goes on neither it nor its name can be
// removed, renamed or replaced by a junction; and the changes below them made
// through handles of names opened themselves and checked to lie where their
// paths say.
#include "support/held_dirs_win32.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "support/held_dirs.h"
#include "support/wide_win32.h"

namespace {

struct Held {
  std::wstring full;  // the full path it was named by, without "\\?\"
  HANDLE handle;
};

std::vector<Held>& held() {
  static std::vector<Held> directories;
  return directories;
}

void (*g_between_open_and_change)(const std::string&) = nullptr;

// The full path of `path` as the program names it, in the short form
// (no "\\?\" or "\\?\UNC\" prefix), without a trailing separator.
std::wstring full_of(const std::string& path) {
  std::wstring wide;
  if (!system_path(path, wide)) return std::wstring();
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::wstring();
  full.resize(length);
  const std::wstring unc = L"\\\\?\\UNC\\";
  const std::wstring local = L"\\\\?\\";
  if (full.compare(0, unc.size(), unc) == 0) {
    full = L"\\\\" + full.substr(unc.size());
  } else if (full.compare(0, local.size(), local) == 0) {
    full = full.substr(local.size());
  }
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

bool same_ignoring_case(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where the system has the open `handle`, every junction and link on the way
// resolved, with the volume named as `volume` asks.
std::wstring final_of(HANDLE handle, DWORD volume) {
  std::wstring wide;
  if (!to_wide(final_path_of(handle, FILE_NAME_NORMALIZED | volume), wide)) {
    return std::wstring();
  }
  while (!wide.empty() && wide.back() == L'\\') wide.pop_back();
  return wide;
}

// Where the system has both handles, in one form: the volume's device name
// where it gives one, which needs no call to the mount manager; else its
// letter (Wine has no device name for a folder on a mount of its own, a
// stick mounted through FUSE). False when neither form can be had.
bool finals_of(HANDLE first, HANDLE second, std::wstring& first_path, std::wstring& second_path) {
  for (const DWORD volume :
       {static_cast<DWORD>(VOLUME_NAME_NT), static_cast<DWORD>(VOLUME_NAME_DOS)}) {
    first_path = final_of(first, volume);
    second_path = final_of(second, volume);
    if (!first_path.empty() && !second_path.empty()) return true;
  }
  return false;
}

// The directory that lies at `path`'s parent, for a rename into it.
std::string parent_of(const std::string& path, std::string& leaf) {
  const std::size_t cut = path.find_last_of('\\');
  if (cut == std::string::npos) {
    leaf = path;
    return ".";
  }
  leaf = path.substr(cut + 1);
  return cut == 0 || (cut == 2 && path[1] == ':') ? path.substr(0, cut + 1) : path.substr(0, cut);
}

// The native calls that take a name relative to an open directory, which the
// Win32 layer does not offer; ntdll is in every process.
struct Native {
  decltype(&NtCreateFile) create = nullptr;
  decltype(&NtSetInformationFile) set_information = nullptr;
  decltype(&RtlNtStatusToDosError) status_to_error = nullptr;
};

template <typename Target>
Target routine(HMODULE module, const char* name) {
  return reinterpret_cast<Target>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const Native& native() {
  static const Native calls = [] {
    Native found;
    const HMODULE module = GetModuleHandleW(L"ntdll.dll");
    if (module == nullptr) return found;
    found.create = routine<decltype(&NtCreateFile)>(module, "NtCreateFile");
    found.set_information =
        routine<decltype(&NtSetInformationFile)>(module, "NtSetInformationFile");
    found.status_to_error =
        routine<decltype(&RtlNtStatusToDosError)>(module, "RtlNtStatusToDosError");
    if (found.create == nullptr || found.set_information == nullptr ||
        found.status_to_error == nullptr) {
      return Native{};
    }
    return found;
  }();
  return calls;
}

bool native_failed(NTSTATUS status) {
  if (status >= 0) return false;
  SetLastError(native().status_to_error(status));
  return true;
}

// The held directory `path` lies below, and the rest of the path below it
// (empty for the held directory itself); nullptr when it lies below none.
const Held* held_below(const std::string& path, std::wstring& rest) {
  const std::wstring full = full_of(path);
  for (const Held& directory : held()) {
    const std::wstring& root = directory.full;
    if (root.empty() || full.size() < root.size() ||
        !same_ignoring_case(full.substr(0, root.size()), root)) {
      continue;
    }
    std::size_t cut = root.size();
    if (full.size() > cut && root.back() != L'\\') {
      if (full[cut] != L'\\') continue;
      ++cut;
    }
    rest = full.substr(cut);
    return &directory;
  }
  return nullptr;
}

// A name below a held directory opened (or made) relative to the
// directory's handle, not through its path: a folder on the way to it that
// was renamed or swapped since the start is not gone through. The name
// itself is opened, never what a reparse point at it leads to, and a reparse
// point on the way fails the call where the system can tell.
HANDLE open_relative(HANDLE root, const std::wstring& rest, DWORD access, DWORD share,
                     ULONG disposition, ULONG options) {
  static bool dont_reparse = true;  // refused by systems older than it
  UNICODE_STRING name{};
  name.Buffer = const_cast<PWSTR>(rest.c_str());
  name.Length = static_cast<USHORT>(rest.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  for (;;) {
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &name,
                               OBJ_CASE_INSENSITIVE | (dont_reparse ? OBJ_DONT_REPARSE : 0), root,
                               nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const NTSTATUS status =
        native().create(&h, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
                        FILE_ATTRIBUTE_NORMAL, share, disposition,
                        options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                            FILE_SYNCHRONOUS_IO_NONALERT,
                        nullptr, 0);
    if (status == static_cast<NTSTATUS>(0xC000000DL) && dont_reparse) {  // invalid parameter
      dont_reparse = false;
      continue;
    }
    return native_failed(status) ? INVALID_HANDLE_VALUE : h;
  }
}

// `path` opened or made: relative to its held directory where it lies below
// one, else by its path; either way the name itself.
HANDLE open_name(const std::string& path, DWORD access, DWORD share, bool make, bool directory) {
  std::wstring rest;
  const Held* base = held_below(path, rest);
  if (base != nullptr && !rest.empty() && native().create != nullptr) {
    return open_relative(base->handle, rest, access, share, make ? FILE_CREATE : FILE_OPEN,
                         !make       ? 0
                         : directory ? FILE_DIRECTORY_FILE
                                     : FILE_NON_DIRECTORY_FILE);
  }
  std::wstring wide;
  if (!system_path(path, wide)) return INVALID_HANDLE_VALUE;
  if (make && directory && CreateDirectoryW(wide.c_str(), nullptr) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr,
                     make && !directory ? CREATE_NEW : OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
    if (h != INVALID_HANDLE_VALUE) held().push_back(Held{full_of(directory), h});
  }
}

HeldDirectories::~HeldDirectories() {
  for (const Held& directory : held()) CloseHandle(directory.handle);
  held().clear();
}

bool lies_where_named(void* handle, const std::string& path) {
  std::wstring rest;
  const Held* base = held_below(path, rest);
  if (base == nullptr) return true;
  // The held directory was named once, maybe through a link the user chose;
  // below it the names must lead where they say, no junction or link on the
  // way.
  std::wstring root;
  std::wstring actual;
  if (!finals_of(base->handle, handle, root, actual)) return false;
  return same_ignoring_case(actual, rest.empty() ? root : root + L"\\" + rest);
}

void* open_entry(const std::string& path, unsigned long access, EntryWanted wanted) {
  const HANDLE h = open_name(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, false, false);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FILE_ATTRIBUTE_TAG_INFO info{};
  bool fits = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info) != 0;
  const bool reparse = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  fits = fits && reparse == (wanted == EntryWanted::kLink);
  const bool directory = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (wanted == EntryWanted::kFile) fits = fits && !directory;
  if (wanted == EntryWanted::kDirectory) fits = fits && directory;
  if (!fits || !lies_where_named(h, path)) {
    CloseHandle(h);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return h;
}

bool delete_by_handle(void* handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return true;
  }
  // A read-only file or folder is removed all the same: it was the program's.
  FILE_BASIC_INFO basic{};
  if (GetLastError() != ERROR_ACCESS_DENIED ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) &&
         SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

bool rename_by_handle(void* handle, const std::string& to, bool replace) {
  std::string leaf;
  const std::string parent = parent_of(to, leaf);
  std::wstring wide_leaf;
  if (leaf.empty() || !to_wide(leaf, wide_leaf) || native().set_information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Held while the name goes into it: the folder cannot be swapped meanwhile.
  // The new name is given relative to it, which only the native call takes
  // as it is.
  const HANDLE folder = open_entry(parent, FILE_TRAVERSE, EntryWanted::kDirectory);
  if (folder == nullptr) return false;
  const std::size_t name_bytes = wide_leaf.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  wide_leaf.copy(info->FileName, wide_leaf.size());
  IO_STATUS_BLOCK io{};
  const bool renamed = !native_failed(native().set_information(
      handle, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation));
  const DWORD error = GetLastError();
  CloseHandle(folder);
  SetLastError(error);
  return renamed;
}

void* make_entry(const std::string& path, unsigned long access, unsigned long share,
                 bool directory) {
  const HANDLE h = open_name(path, access | DELETE, share, true, directory);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (!lies_where_named(h, path)) {
    // Made through a junction on the way: it lies outside the held directory
    // and goes again at once.
    delete_by_handle(h);
    CloseHandle(h);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return h;
}

void set_between_open_and_change(void (*hook)(const std::string& path)) {
  g_between_open_and_change = hook;
}

void between_open_and_change(const std::string& path) {
  if (g_between_open_and_change != nullptr) g_between_open_and_change(path);
}
