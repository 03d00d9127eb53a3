// The flushing thread's queue: the unpack hands each finished file over and
// goes on; the thread takes them one at a time, in the order handed.
#include "support/flusher.h"

#include <system_error>

#include "support/file_io.h"

namespace {

// Files handed over and not yet taken: each holds a handle open, and the
// system lets a process hold only so many.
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

void Flusher::hand(std::intptr_t handle) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!started_) {
    stopping_ = false;
    try {
      thread_ = std::thread([this] { run(); });
      started_ = true;
    } catch (const std::system_error&) {
      // No second thread to be had: the file is flushed here and now.
      long error = 0;
      std::uint64_t size = 0;
      if (!flush_and_close(handle, depth_, error, size) && !failed_) {
        failed_ = true;
        failure_ = error;
      }
      return;
    }
  }
  changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
  waiting_.push_back(handle);
  changed_.notify_all();
}

void Flusher::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    if (waiting_.empty()) return;
    const std::intptr_t handle = waiting_.front();
    waiting_.pop_front();
    busy_ = true;
    changed_.notify_all();
    lock.unlock();
    long error = 0;
    std::uint64_t size = 0;
    bool done = flush_and_close(handle, depth_, error, size);
    if (done && depth_ == FlushDepth::kFileSystem) {
      unflushed_ += size < kLeastFileBytes ? kLeastFileBytes : size;
      if (unflushed_ >= kFileSystemStep) {
        unflushed_ = 0;
        done = flush_file_system(file_system_, error);
      }
    }
    lock.lock();
    busy_ = false;
    if (!done && !failed_) {
      failed_ = true;
      failure_ = error;
    }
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
