#include "platform/backends/sdl/SdlBackend.h"
#include "src/Unit1.h"
#include "src/Zarvento.h"

int main() {
  // Before anything opens a descriptor.
  ProtectStandardStreams();
  DescribeProgram(kZarvento);
  // Lives until main returns, and closes the window and the sound then.
  ProgramApplication program;
  Application->Initialize(std::make_unique<SdlBackend>());
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
