// Standard error can never hurt: a report is one whole line with the
// program's name, closed standard descriptors are opened on /dev/null, a
// full pipe nobody reads drops lines instead of blocking (ours and anyone
// else's), and a reader that went away does not end the program. Each case
// runs in a child process of its own, as it changes descriptors and signals.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/Report.h"
#include "platform/base/StandardStreams.h"

namespace {

// Runs `body` in a child process and returns what it said went wrong ("" for
// nothing), or how the child died. A body that blocks is ended by an alarm
// long after any wait this test could have.
std::string InChild(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(result[0]);
    alarm(60);
    const std::string wrong = body();
    if (!wrong.empty() && write(result[1], wrong.data(), wrong.size()) < 0) _exit(2);
    _exit(0);
  }
  close(result[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  close(result[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return said + "child ended by " + strsignal(WTERMSIG(status));
  return said;
}

// Everything waiting in a pipe's read end, without waiting for more.
std::string Drain(int readEnd) {
  std::string text;
  char buffer[4096];
  pollfd in{readEnd, POLLIN, 0};
  while (poll(&in, 1, 0) == 1 && (in.revents & POLLIN) != 0) {
    const ssize_t n = read(readEnd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// A pipe as full as a pipe nobody reads becomes, its write end blocking.
bool FillPipe(int writeEnd) {
  const int flags = fcntl(writeEnd, F_GETFL);
  fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(1024, 'x');
  while (write(writeEnd, chunk.data(), chunk.size()) > 0) {
  }
  while (write(writeEnd, "x", 1) > 0) {
  }
  const bool full = errno == EAGAIN;
  fcntl(writeEnd, F_SETFL, flags);
  return full;
}

TEST(StandardError, AReportIsOneWholeLineWithTheProgramsName) {
  EXPECT_EQ(InChild([] {
              int p[2];
              if (pipe(p) != 0) return std::string("no pipe");
              dup2(p[1], STDERR_FILENO);
              close(p[1]);
              SetReportName("metronome");
              Report("no audio device; running silently");
              Report(std::string(3 * PIPE_BUF, 'a'));
              const std::string said = Drain(p[0]);
              const std::string first = "metronome: no audio device; running silently\n";
              if (said.substr(0, first.size()) != first) return "first line: " + said;
              const std::string second = said.substr(first.size());
              if (second.size() != PIPE_BUF || second.back() != '\n' ||
                  second.find('\n') != second.size() - 1) {
                return "a long line is not cut to one whole line: " + std::to_string(second.size());
              }
              return std::string();
            }),
            "");
}

struct Closed {
  const char* name;
  std::vector<int> descriptors;
};
void PrintTo(const Closed& c, std::ostream* os) {
  *os << c.name;
}

class ClosedAtStart : public testing::TestWithParam<Closed> {};

TEST_P(ClosedAtStart, AreOpenedOnDevNullAndTheOthersAreLeftAsTheyAre) {
  const std::vector<int> closed = GetParam().descriptors;
  EXPECT_EQ(InChild([&closed] {
              struct stat devNull {};
              stat("/dev/null", &devNull);
              struct stat before[3] = {};
              for (int fd = 0; fd < 3; ++fd) fstat(fd, &before[fd]);
              for (int fd : closed) close(fd);
              ProtectStandardStreams();
              std::string wrong;
              for (int fd = 0; fd < 3; ++fd) {
                struct stat now {};
                if (fstat(fd, &now) != 0) {
                  wrong += "descriptor " + std::to_string(fd) + " is still closed; ";
                  continue;
                }
                const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                const struct stat& expected = wasClosed ? devNull : before[fd];
                if (now.st_rdev != expected.st_rdev || now.st_ino != expected.st_ino) {
                  wrong += "descriptor " + std::to_string(fd) + " is not what it should be; ";
                }
              }
              // The next thing opened (the X connection, say) gets a
              // number of its own.
              const int next = open("/dev/null", O_RDONLY);
              if (next <= STDERR_FILENO) wrong += "a new descriptor took a standard number";
              return wrong;
            }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedAtStart,
                         testing::Values(Closed{"Input", {0}}, Closed{"Output", {1}},
                                         Closed{"Error", {2}}, Closed{"OutputAndError", {1, 2}},
                                         Closed{"All", {0, 1, 2}}),
                         [](const testing::TestParamInfo<Closed>& c) {
                           return std::string(c.param.name);
                         });

TEST(StandardError, AFullPipeNobodyReadsDropsLinesAndNothingWaits) {
  EXPECT_EQ(InChild([] {
              int p[2];
              if (pipe(p) != 0) return std::string("no pipe");
              if (!FillPipe(p[1])) return std::string("the pipe did not fill");
              // p[1] stays open: the description the shell would share.
              dup2(p[1], STDERR_FILENO);
              SetReportName("metronome");
              Report("dropped before");
              ProtectStandardStreams();
              Report("dropped after");
              // A library writing on its own, blocking as far as it knows.
              std::fprintf(stderr, "a library's line\n");
              if (write(STDERR_FILENO, "x\n", 2) != -1 || errno != EAGAIN) {
                return std::string("a plain write to the full pipe did not fail at once");
              }
              if ((fcntl(p[1], F_GETFL) & O_NONBLOCK) != 0) {
                return std::string("the shared description was made non-blocking");
              }
              const std::string drained = Drain(p[0]);
              if (drained.find("dropped") != std::string::npos) {
                return "a line was kept: " + drained.substr(drained.find("dropped"));
              }
              Report("read again");
              const std::string said = Drain(p[0]);
              if (said != "metronome: read again\n") return "once read: " + said;
              return std::string();
            }),
            "");
}

TEST(StandardError, AReaderThatWentAwayDoesNotEndTheProgram) {
  EXPECT_EQ(InChild([] {
              int p[2];
              if (pipe(p) != 0) return std::string("no pipe");
              close(p[0]);
              dup2(p[1], STDERR_FILENO);
              close(p[1]);
              ProtectStandardStreams();
              Report("nobody hears this");
              std::fprintf(stderr, "nor this\n");
              if (write(STDERR_FILENO, "x\n", 2) != -1 || errno != EPIPE) {
                return std::string("a write to a pipe with no reader did not fail");
              }
              return std::string();
            }),
            "");
}

}  // namespace
