#include "platform/base/StandardStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void OpenClosedOnDevNull() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd)) continue;
    // The lowest free number: `fd` itself, as the ones below are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

void MakeStandardErrorNonBlocking() {
  struct stat target {};
  if (fstat(STDERR_FILENO, &target) != 0) return;
  // A regular file never waits for a reader; a socket cannot be opened anew.
  if (!S_ISFIFO(target.st_mode) && !S_ISCHR(target.st_mode)) return;
  // Opening the same pipe or terminal again gives a new description, whose
  // flags are ours alone. (A pipe with no reader left refuses: then every
  // write fails at once anyway.)
  const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return;
  dup2(own, STDERR_FILENO);  // without O_CLOEXEC: children still share it
  close(own);
}
}  // namespace

void ProtectStandardStreams() {
  OpenClosedOnDevNull();
  std::signal(SIGPIPE, SIG_IGN);
  MakeStandardErrorNonBlocking();
}
