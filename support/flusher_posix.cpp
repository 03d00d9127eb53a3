// POSIX side of the flushing thread (flusher.h): fsync to flush a file
// whole, syncfs to flush its file system, close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/flusher.h"

bool flush_and_close(std::intptr_t handle, FlushDepth depth, long& error) {
  const int fd = static_cast<int>(handle);
  const bool flushed = depth != FlushDepth::kWhole || ::fsync(fd) == 0;
  if (!flushed) error = errno;
  // close() is not retried on EINTR: the descriptor is gone either way on Linux.
  const bool closed = ::close(fd) == 0;
  if (!closed && flushed) error = errno;
  return flushed && closed;
}

bool flush_file_system(std::intptr_t directory, long& error) {
  if (::syncfs(static_cast<int>(directory)) == 0) return true;
  error = errno;
  return false;
}

std::uint64_t open_file_size(std::intptr_t handle) {
  const off_t end = ::lseek(static_cast<int>(handle), 0, SEEK_END);
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}
