// The platform-free part of the file seam: ownership of the handle, and fault
// injection (tests name the n-th call of a kind that must fail, and the
// platform layer asks before each call).
#include "support/file_io.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kFaultKinds = 8;
// Calls of each kind still to go before the failing one; 0 when none is armed.
std::array<long, kFaultKinds> g_countdown{};
// Calls of each kind made since the faults were last cleared.
std::array<long, kFaultKinds> g_calls{};
constexpr long long kNoSizeLimit = -1;
long long g_size_limit = kNoSizeLimit;
// A fault armed by the path it is to fail on.
struct PathFault {
  IoFault kind;
  std::string path_end;
  long left;  // matching calls still to go before the failing one
};
std::vector<PathFault> g_path_faults;
std::optional<long long> g_fake_free_space;
std::optional<IoFailure> g_fault_failure;

}  // namespace

void io_fail_nth(IoFault kind, long n) { g_countdown[static_cast<std::size_t>(kind)] = n; }

void io_fail_on(IoFault kind, const std::string& path_end, long n) {
  g_path_faults.push_back({kind, path_end, n});
}

void io_limit_file_size(long long bytes) { g_size_limit = bytes < 0 ? kNoSizeLimit : bytes; }

long io_calls(IoFault kind) { return g_calls[static_cast<std::size_t>(kind)]; }

void io_clear_faults() {
  g_countdown.fill(0);
  g_calls.fill(0);
  g_path_faults.clear();
  g_size_limit = kNoSizeLimit;
  g_fake_free_space.reset();
  g_fault_failure.reset();
}

void io_fake_free_space(long long bytes) { g_fake_free_space = bytes < 0 ? -1 : bytes; }

bool io_faked_free_space(long long& bytes) {
  if (!g_fake_free_space) return false;
  bytes = *g_fake_free_space;
  return true;
}

void io_faults_stand_for(IoFailure failure) { g_fault_failure = failure; }

bool io_file_size_limited() { return g_size_limit != kNoSizeLimit; }

std::size_t io_bytes_within_limit(std::uint64_t position, std::size_t size) {
  if (!io_file_size_limited()) return size;
  const auto limit = static_cast<std::uint64_t>(g_size_limit);
  if (position >= limit) return 0;
  return limit - position < size ? static_cast<std::size_t>(limit - position) : size;
}

namespace {

// Whether `path` is `end` or ends in it after a separator; slashes count as
// backslashes on both sides.
bool path_ends_in(const std::string& path, const std::string& end) {
  if (end.empty() || path.size() < end.size()) return false;
  const std::size_t start = path.size() - end.size();
  const auto same = [](char a, char b) { return (a == '/' ? '\\' : a) == (b == '/' ? '\\' : b); };
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (!same(path[start + i], end[i])) return false;
  }
  return start == 0 || path[start - 1] == '\\' || path[start - 1] == '/';
}

// Counts a call of the kind against each fault armed for its path; true
// when one of them is due.
bool path_fault_due(IoFault kind, const std::string& path, const std::string& other) {
  bool due = false;
  for (PathFault& fault : g_path_faults) {
    if (fault.kind != kind || fault.left <= 0) continue;
    if (!path_ends_in(path, fault.path_end) && !path_ends_in(other, fault.path_end)) continue;
    if (--fault.left == 0) due = true;
  }
  return due;
}

}  // namespace

bool io_fault_now(IoFault kind, const std::string& path, IoError& error, const std::string& other) {
  ++g_calls[static_cast<std::size_t>(kind)];
  bool due = path_fault_due(kind, path, other);
  long& left = g_countdown[static_cast<std::size_t>(kind)];
  if (left > 0 && --left == 0) due = true;
  if (due) error = IoError(operation_of(kind), path, io_fault_code(kind));
  return due;
}

long io_fault_code(IoFault kind) {
  if (g_fault_failure) return platform_error_code(*g_fault_failure);
  switch (kind) {
    case IoFault::kWrite:
    case IoFault::kSync:
    case IoFault::kClose:
      return platform_error_code(IoFailure::kDiskFull);
    case IoFault::kRead:
    case IoFault::kSyncDirectory:
      return platform_error_code(IoFailure::kDeviceError);
    case IoFault::kOpen:
    case IoFault::kRename:
    case IoFault::kPermissions:
      break;
  }
  return platform_error_code(IoFailure::kAccessDenied);
}

bool is_bare_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('\0') != std::string::npos) return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  return name.find_first_of(platform_name_separators()) == std::string::npos;
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      size_(std::exchange(other.size_, kUnknownSize)),
      too_large_(std::exchange(other.too_large_, false)),
      path_(std::move(other.path_)),
      error_(std::exchange(other.error_, IoError())) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    size_ = std::exchange(other.size_, kUnknownSize);
    too_large_ = std::exchange(other.too_large_, false);
    path_ = std::move(other.path_);
    error_ = std::exchange(other.error_, IoError());
  }
  return *this;
}

bool File::fault_now(IoFault kind) { return io_fault_now(kind, path_, error_); }
