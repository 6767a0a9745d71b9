// zarvento-screenshot FILE.png [SECONDS]
//
// Draws Zarvento's window without any window system and saves it as a PNG:
// as it opens, or, given SECONDS, after clicking START and letting that much
// virtual time pass.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/graphics/PngWriter.h"
#include "src/Unit1.h"
#include "tests/kit/HeadlessSession.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zarvento-screenshot FILE.png [SECONDS]\n");
    return 2;
  }
  HeadlessSession session;
  session.Start(Form1);
  if (argc == 3) {
    const TRect start = Form1->Label1->FormRect();
    session.Click((start.Left + start.Right) / 2, (start.Top + start.Bottom) / 2);
    session.Advance(milliseconds(static_cast<long>(std::atof(argv[2]) * 1000)));
  }
  TBitmap screen = session.Backend().Screen();
  if (!WritePng(argv[1], screen.View())) {
    std::fprintf(stderr, "zarvento-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
