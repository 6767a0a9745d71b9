#include "src/Unit1.h"

int main() {
  // Before anything opens a descriptor.
  ProtectStandardStreams();
  SetReportName("zarvento");
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
