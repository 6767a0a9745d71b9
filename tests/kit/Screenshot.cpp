// zarvento-screenshot FILE.png [SECONDS]
//
// Draws Zarvento's window without any window system and saves it as a PNG:
// as it opens, or, given SECONDS, after clicking START and letting that much
// virtual time pass.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/graphics/PngWriter.h"
#include "src/Unit1.h"
#include "tests/kit/HeadlessSession.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zarvento-screenshot FILE.png [SECONDS]\n");
  return 2;
}

// SECONDS: a plain non-negative decimal number, at most a day.
std::optional<double> Seconds(const char* text) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds >= 0 && seconds <= 86400)) return std::nullopt;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '-') return Usage();
  const std::optional<double> seconds = argc == 3 ? Seconds(argv[2]) : 0.0;
  if (!seconds) return Usage();
  HeadlessSession session;
  session.Start(Form1);
  if (argc == 3) {
    const TRect start = Form1->Label1->FormRect();
    session.Click((start.Left + start.Right) / 2, (start.Top + start.Bottom) / 2);
    session.Advance(milliseconds(static_cast<long>(*seconds * 1000)));
  }
  TBitmap screen = session.Backend().Screen();
  if (!WritePng(argv[1], screen.View())) {
    std::fprintf(stderr, "zarvento-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
