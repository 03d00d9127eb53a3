// The failure of a file-layer call and the full-disk explanation of it.
#include "support/io_error.h"

#include "support/display_path.h"
#include "support/file_io.h"

std::string IoError::reason() const {
  if (!explanation_.empty()) return explanation_;
  return code_ == 0 ? std::string() : system_error_text(code_);
}

IoError explain_when_disk_full(IoError failure, const std::string& folder,
                               unsigned long long needed) {
  if (!failure.failed() || needed == 0) return failure;
  const long long free = free_disk_space(folder);
  if (free < 0 || static_cast<unsigned long long>(free) >= needed) return failure;
  // Whole megabytes, rounded up: "0 MB more" would read as no need at all.
  constexpr unsigned long long kMegabyte = 1024 * 1024;
  const unsigned long long more =
      (needed - static_cast<unsigned long long>(free) + kMegabyte - 1) / kMegabyte;
  failure.explain("The disk holding " + display_path(folder) + " is full: at least " +
                  std::to_string(more) + " MB more " + (more == 1 ? "is" : "are") + " needed.");
  return failure;
}
