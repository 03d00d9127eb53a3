// POSIX side of the flushing thread (flusher.h): sync_file_range to start a
// file's write-out, fsync to flush it whole, close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/flusher.h"

bool flush_and_close(std::intptr_t handle, FlushDepth depth, long& error) {
  const int fd = static_cast<int>(handle);
  bool flushed = true;
  if (depth == FlushDepth::kWhole) {
    flushed = ::fsync(fd) == 0;
  } else {
    // Writing out a file the whole-file-system flush will wait for anyway:
    // a file system that cannot write a range on its own leaves it to that.
    flushed = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 || errno == ENOSYS ||
              errno == EINVAL || errno == ESPIPE;
  }
  if (!flushed) error = errno;
  // close() is not retried on EINTR: the descriptor is gone either way on Linux.
  const bool closed = ::close(fd) == 0;
  if (!closed && flushed) error = errno;
  return flushed && closed;
}
