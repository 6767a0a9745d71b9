// wake_latency: how late the SDL back end wakes for a timer deadline.
//
// Opens a small window (on whatever DISPLAY says), then runs an anchored
// schedule of deadlines, start + k × period, through the back end's
// WaitEvent, the way the event loop waits for a timer tick, and records how
// late each wake was. Each wake presents a frame, as the loop does after a
// beat. Prints median, p99 and max lateness and the CPU time used.
//
//   wake_latency [--period MS] [--count N] [--no-spin | --sdl-only | --bare-sleep]
//
// For comparison: --no-spin waits as the back end did before (SDL until 2
// to 3 ms before the deadline, then sleep_until it),
// --sdl-only with SDL_WaitEventTimeout(ceil ms) alone, --bare-sleep with
// nothing but sleep_until (no SDL, no input): what this machine's timers
// give without spinning.

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/backends/sdl/SdlBackend.h"
#include "src/Zarvento.h"

namespace {

enum class Wait { kBackend, kNoSpin, kSdlOnly, kBareSleep };

struct Options {
  int periodMs = 50;
  int count = 1000;
  Wait wait = Wait::kBackend;
};

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc) {
      options.periodMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      options.count = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-spin") == 0) {
      options.wait = Wait::kNoSpin;
    } else if (std::strcmp(argv[i], "--sdl-only") == 0) {
      options.wait = Wait::kSdlOnly;
    } else if (std::strcmp(argv[i], "--bare-sleep") == 0) {
      options.wait = Wait::kBareSleep;
    } else {
      std::fprintf(stderr,
                   "usage: wake_latency [--period MS] [--count N]"
                   " [--no-spin | --sdl-only | --bare-sleep]\n");
      std::exit(2);
    }
  }
  if (options.periodMs <= 0 || options.count <= 0) {
    std::fprintf(stderr, "wake_latency: period and count must be positive\n");
    std::exit(2);
  }
  return options;
}

// SDL's wait alone, rounded up to whole milliseconds, until the deadline.
void WaitSdlOnly(TimePoint deadline) {
  SDL_Event event;
  for (;;) {
    const Duration left = deadline - Clock::now();
    if (left <= Duration::zero()) return;
    SDL_WaitEventTimeout(&event, static_cast<int>(std::chrono::ceil<milliseconds>(left).count()));
  }
}

// SDL until 2 to 3 ms before the deadline, then a plain sleep to it.
void WaitNoSpin(TimePoint deadline) {
  SDL_Event event;
  for (;;) {
    const Duration left = deadline - Clock::now();
    if (left <= Duration::zero()) return;
    const auto sdlMs = std::chrono::floor<milliseconds>(left - milliseconds(2)).count();
    if (sdlMs <= 0) break;
    SDL_WaitEventTimeout(&event, static_cast<int>(sdlMs));
  }
  std::this_thread::sleep_until(deadline);
}

void WaitBackend(SdlBackend& backend, TimePoint deadline) {
  while (backend.WaitEvent(deadline)) {
  }
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double Ms(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // The window class and variables of the program it measures for.
  DescribeProgram(kZarvento);
  SdlBackend backend;
  WindowSpec spec;
  spec.caption = "wake_latency";
  spec.clientSize = {64, 64};
  backend.OpenWindow(spec);
  TBitmap frame(64, 64);

  std::vector<Duration> lateness;
  lateness.reserve(static_cast<size_t>(options.count));
  const double cpuThread0 = CpuSeconds(RUSAGE_THREAD);
  const double cpuProcess0 = CpuSeconds(RUSAGE_SELF);
  const TimePoint start = backend.Now();
  const milliseconds period(options.periodMs);
  for (int k = 1; k <= options.count; ++k) {
    const TimePoint deadline = start + k * period;
    switch (options.wait) {
      case Wait::kBackend:
        WaitBackend(backend, deadline);
        break;
      case Wait::kNoSpin:
        WaitNoSpin(deadline);
        break;
      case Wait::kSdlOnly:
        WaitSdlOnly(deadline);
        break;
      case Wait::kBareSleep:
        std::this_thread::sleep_until(deadline);
        break;
    }
    lateness.push_back(backend.Now() - deadline);
    frame.View().At(k % 64, k % 64) ^= 0xFFFFFF;
    backend.Present(frame.View(), {0, 0, 64, 64}, std::nullopt);
  }
  const Duration wall = backend.Now() - start;
  const double cpuThread = CpuSeconds(RUSAGE_THREAD) - cpuThread0;
  const double cpuProcess = CpuSeconds(RUSAGE_SELF) - cpuProcess0;

  std::vector<Duration> sorted = lateness;
  std::sort(sorted.begin(), sorted.end());
  const auto rank = [&](double q) {
    const auto i = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
  };
  Duration total{};
  for (const Duration d : sorted) total += d;
  const char* how = options.wait == Wait::kBackend   ? "the back end's WaitEvent"
                    : options.wait == Wait::kNoSpin  ? "SDL, then sleep_until, no spin"
                    : options.wait == Wait::kSdlOnly ? "SDL_WaitEventTimeout(ceil ms) alone"
                                                     : "a bare sleep_until";
  std::printf("wake_latency: %d wakes, %d ms anchored period, %s\n", options.count,
              options.periodMs, how);
  std::printf("lateness: median %.3f ms, mean %.3f ms, p99 %.3f ms, max %.3f ms\n", Ms(rank(0.5)),
              Ms(total) / static_cast<double>(sorted.size()), Ms(rank(0.99)), Ms(sorted.back()));
  std::printf("CPU: main thread %.3f s, whole process %.3f s, in %.1f s\n", cpuThread, cpuProcess,
              Ms(wall) / 1000);
  return 0;
}
