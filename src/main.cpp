#include "platform/backends/sdl/SdlBackend.h"
#include "src/Unit1.h"

int main() {
  // Before anything opens a descriptor.
  ProtectStandardStreams();
  SetReportName("zarvento");
  Application->Initialize(std::make_unique<SdlBackend>());
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
