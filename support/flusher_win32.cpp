// Windows side of the flushing thread (flusher.h): FlushFileBuffers, then
// CloseHandle. No user may flush a whole volume, so every file is flushed
// whole, whatever the depth asked for.
#include <windows.h>

#include "support/flusher.h"

bool flush_and_close(std::intptr_t handle, FlushDepth /*depth*/, long& error) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  const bool flushed = FlushFileBuffers(h) != 0;
  if (!flushed) error = static_cast<long>(GetLastError());
  const bool closed = CloseHandle(h) != 0;
  if (!closed && flushed) error = static_cast<long>(GetLastError());
  return flushed && closed;
}

std::uint64_t open_file_size(std::intptr_t handle) {
  LARGE_INTEGER length{};
  return GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &length) != 0
             ? static_cast<std::uint64_t>(length.QuadPart)
             : 0;
}

// Never asked for: every file was flushed whole.
bool flush_file_system(std::intptr_t /*directory*/, long& /*error*/) { return true; }
