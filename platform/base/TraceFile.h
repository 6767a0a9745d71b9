#pragma once
// TraceFile: timing lines for the benchmarks. When <prefix>TRACE (see ProgramDescription) names a
// file, each TraceFile appends whole lines to it; otherwise it does nothing
// and costs one branch. Lines are "<event> key=value ...", times in
// steady-clock nanoseconds.

#include <cstdio>

class TraceFile {
 public:
  TraceFile();
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  bool On() const { return file_ != nullptr; }
  // printf-style; one call writes one line (the newline is added).
  [[gnu::format(printf, 2, 3)]] void Line(const char* format, ...);

 private:
  std::FILE* file_ = nullptr;
};
