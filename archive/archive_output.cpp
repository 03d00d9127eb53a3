// The archive's output buffer: writes, patches and rewinds by position.
#include "archive/archive_output.h"

#include <cstring>

#include "archive/format.h"

namespace {

constexpr std::size_t kOutputBufferSize = 256 * 1024;

}  // namespace

ArchiveOutput::ArchiveOutput(File& file) : file_(file) { buffer_.reserve(kOutputBufferSize); }

bool ArchiveOutput::write(const void* data, std::size_t size) {
  if (failed_) return false;
  // When the new bytes would not fit beside what is already buffered, the buffer goes to the file
  // first, so the file receives bytes in the order they were written. For example, 200 KiB
  // buffered plus a 100 KiB write passes 256 KiB: the 200 KiB is flushed, then the 100 KiB is
  // copied into the emptied buffer.
  if (buffer_.size() + size > kOutputBufferSize && !flush()) return false;
  if (size >= kOutputBufferSize) {
    // A block the size of the buffer gains nothing from a copy into it.
    if (!file_.write(data, size)) {
      failed_ = true;
      // A failed direct write leaves nothing of this block in the buffer, so its whole size is
      // what the disk did not take.
      unwritten_ = size;
      return false;
    }
    flushed_ += size;
    return true;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

bool ArchiveOutput::patch_u32(std::uint64_t offset, std::uint32_t value) {
  if (failed_) return false;
  unsigned char bytes[kU32Size];
  put_u32le(bytes, value);
  // An offset at or past flushed_ still lies in buffer_ and is patched there without touching the
  // file; the four bytes must end at or before position().
  if (offset >= flushed_) {
    std::memcpy(buffer_.data() + (offset - flushed_), bytes, sizeof bytes);
    return true;
  }
  // Flushing first puts the file position at flushed_, so the final seek returns it to the end of
  // everything written and later writes append.
  if (!flush() || !file_.seek(offset) || !file_.write(bytes, sizeof bytes) ||
      !file_.seek(flushed_)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool ArchiveOutput::rewind_to(std::uint64_t offset) {
  if (failed_) return false;
  if (offset >= flushed_) {
    // Shrinking the buffer drops every byte past `offset`; nothing reaches the file.
    buffer_.resize(static_cast<std::size_t>(offset - flushed_));
    return true;
  }
  buffer_.clear();
  if (!file_.seek(offset)) {
    failed_ = true;
    return false;
  }
  // Later writes overwrite the file from `offset` on; older bytes beyond it stay on disk until
  // overwritten.
  flushed_ = offset;
  return true;
}

bool ArchiveOutput::sync() {
  if (!flush()) return false;
  if (!file_.sync()) failed_ = true;
  return !failed_;
}

bool ArchiveOutput::write_behind(std::uint64_t settled) {
  if (!flush()) return false;
  if (!file_.write_behind(settled, flushed_)) failed_ = true;
  return !failed_;
}

bool ArchiveOutput::flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  if (!file_.write(buffer_.data(), buffer_.size())) {
    failed_ = true;
    unwritten_ = buffer_.size();
    return false;
  }
  flushed_ += buffer_.size();
  buffer_.clear();
  return true;
}
