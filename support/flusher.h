// Files the unpack has finished writing, put on the disk by a second thread
// while the unpack goes on reading the archive: the wait for the disk
// overlaps the wait for the stick instead of following it. Where each file
// is flushed whole, the thread flushes and closes each; where one flush of
// the file system covers them all, the caller closes each file itself and
// the thread only flushes the file system every few megabytes. The thread
// never touches the window toolkit or the fault hooks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "support/io_error.h"

// What the thread does with each file before its close.
enum class FlushDepth {
  kFileSystem,  // none: the file is closed where it is handed over, the
                // thread flushes the whole file system after every few
                // megabytes handed over, and one such flush at the end puts
                // the rest on the disk
  kWhole,       // flushes its data to the disk and waits for that
};

class Flusher {
 public:
  // `file_system`: under kFileSystem, an open directory of the file system
  // the files lie on (not taken over).
  Flusher(FlushDepth depth, std::intptr_t file_system) : depth_(depth), file_system_(file_system) {}
  // Waits for every file handed over, as finish does.
  ~Flusher();
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  // Takes over an open file's handle (File's own) to flush and close it;
  // `size`: its length, or kUnknownSize. Waits while many files are still
  // waiting, so that open handles stay few.
  void hand(std::intptr_t handle, std::uint64_t size = kUnknownSize);
  // Waits until every file handed over is flushed and closed. False when
  // any flush or close failed; error() then tells the first such failure.
  // Files may be handed over again after it.
  bool finish();
  const IoError& error() const { return error_; }

  static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

 private:
  void run();
  // Starts the thread; false when the system gives no second thread.
  bool start();
  // Notes the first failure, with its code; the mutex held.
  void note_failure(long error);

  const FlushDepth depth_;
  const std::intptr_t file_system_;
  std::uint64_t unflushed_ = 0;  // bytes closed since the last flush (caller's own)
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::intptr_t> waiting_;
  bool flush_wanted_ = false;  // a flush of the file system is due
  bool busy_ = false;          // the thread holds a file taken off the queue
  bool stopping_ = false;      // finish asks the thread to end once all is done
  bool failed_ = false;
  long failure_ = 0;  // the system's code of the first failure
  IoError error_;     // that failure, once finish has taken it over
  bool started_ = false;
  std::thread thread_;
};

// The platform half: flushes the file's data as `depth` says, then closes
// it. False, with the system's error code in `error`, when either failed.
bool flush_and_close(std::intptr_t handle, FlushDepth depth, long& error);
// The length of an open file, 0 when the system cannot tell it.
std::uint64_t open_file_size(std::intptr_t handle);
// Flushes the whole file system that the open directory `directory` lies
// on, from the system's own threads, waiting for it. False, with the error
// code, when it failed.
bool flush_file_system(std::intptr_t directory, long& error);
