// The flushing thread's queue: the unpack hands each finished file over and
// goes on; the thread takes them one at a time, in the order handed, or
// flushes the file system when the files closed since the last flush hold
// enough bytes.
#include "support/flusher.h"

#include <system_error>

#include "support/file_io.h"

namespace {

// Files handed over and not yet taken (each flushed whole): each holds a
// handle open, and the system lets a process hold only so many.
constexpr std::size_t kMostWaiting = 128;
// Under FlushDepth::kFileSystem, the bytes closed between two flushes of the
// file system (a file counts a page at least). Starting each file's write-out
// from this process (sync_file_range) was measured: it overlaps the
// write-out with the reading as well, but does the write-out's work in this
// process, and a profile of small files then costs a third more processor
// time than the flush of the whole file system, which the system's own
// threads do.
constexpr std::uint64_t kFileSystemStep = 32ull * 1024 * 1024;
constexpr std::uint64_t kLeastFileBytes = 4096;

}  // namespace

Flusher::~Flusher() { finish(); }

bool Flusher::start() {
  if (started_) return true;
  stopping_ = false;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;
  }
  started_ = true;
  return true;
}

void Flusher::note_failure(long error) {
  if (failed_) return;
  failed_ = true;
  failure_ = error;
}

void Flusher::hand(std::intptr_t handle, std::uint64_t size) {
  if (depth_ == FlushDepth::kFileSystem) {
    // The close costs the system little once the flush is left to the
    // file system's own: made here, it spares the hand-over to the thread
    // and the thread's waking, which cost more than the close itself on a
    // profile of small files.
    if (size == kUnknownSize) size = open_file_size(handle);
    long error = 0;
    const bool closed = flush_and_close(handle, depth_, error);
    unflushed_ += size < kLeastFileBytes ? kLeastFileBytes : size;
    const bool due = unflushed_ >= kFileSystemStep;
    if (due) unflushed_ = 0;
    if (closed && !due) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed) note_failure(error);
    if (!due) return;
    if (!start()) {
      // No second thread to be had: the file system is flushed here and now.
      if (!flush_file_system(file_system_, error)) note_failure(error);
      return;
    }
    flush_wanted_ = true;
    changed_.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!start()) {
    // No second thread to be had: the file is flushed here and now.
    long error = 0;
    if (!flush_and_close(handle, depth_, error)) note_failure(error);
    return;
  }
  changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
  waiting_.push_back(handle);
  changed_.notify_all();
}

void Flusher::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || flush_wanted_ || stopping_; });
    long error = 0;
    if (flush_wanted_) {
      flush_wanted_ = false;
      lock.unlock();
      const bool done = flush_file_system(file_system_, error);
      lock.lock();
      if (!done) note_failure(error);
      continue;
    }
    if (waiting_.empty()) return;
    const std::intptr_t handle = waiting_.front();
    waiting_.pop_front();
    busy_ = true;
    changed_.notify_all();
    lock.unlock();
    const bool done = flush_and_close(handle, depth_, error);
    lock.lock();
    busy_ = false;
    if (!done) note_failure(error);
  }
}

bool Flusher::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (started_) thread_.join();
  started_ = false;
  // The failure is taken over here, in the unpack's own thread, which alone
  // reads it.
  if (failed_) error_ = IoError(IoOperation::kSync, std::string(), failure_);
  const bool whole = !failed_;
  failed_ = false;
  return whole;
}
