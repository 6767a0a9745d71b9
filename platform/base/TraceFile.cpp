/*
 * Appends formatted lines to the file that the environment variable names, opened once per object.
 */
#include "platform/base/TraceFile.h"

#include <cstdarg>
#include <cstdlib>

#include "platform/base/ProgramDescription.h"

TraceFile::TraceFile() {
  if (const char* path = ProgramVariable("TRACE"); path != nullptr && *path != '\0') {
    // Append mode: several writers in one process keep whole lines.
    file_ = std::fopen(path, "a");
  }
}

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void TraceFile::Line(const char* format, ...) {
  if (file_ == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length: for 600 characters, 510 are kept and the newline
  // replaces the terminating null.
  const size_t length =
      static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
  line[length] = '\n';
  std::fwrite(line, 1, length + 1, file_);
  // Each line leaves the buffer at once, so an abrupt end loses none already written.
  std::fflush(file_);
}
