#include "platform/base/Report.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace {
// Process-wide, as standard error itself is.
std::atomic<const char*> reportName{nullptr};

// Our own threads report one at a time, so that the room poll found is still
// there for the write.
std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void SetReportName(const char* name) {
  reportName = name;
}

void Report(std::string_view text) noexcept {
  // At most PIPE_BUF bytes: a pipe takes such a write whole or not at all.
  char line[PIPE_BUF];
  size_t length = 0;
  const auto put = [&](std::string_view part) {
    const size_t n = std::min(part.size(), sizeof line - 1 - length);
    std::memcpy(line + length, part.data(), n);
    length += n;
  };
  const char* name = reportName.load();
  put(name != nullptr ? name : program_invocation_short_name);
  put(": ");
  put(text);
  line[length++] = '\n';

  const std::lock_guard hold(WriteLock());
  pollfd out{STDERR_FILENO, POLLOUT, 0};
  // Room for the line now, and a reader: otherwise the line is dropped.
  if (poll(&out, 1, 0) != 1 || out.revents != POLLOUT) return;
  while (write(STDERR_FILENO, line, length) < 0 && errno == EINTR) {
  }
}
