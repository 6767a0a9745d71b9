#include "platform/core/Beep.h"

#include "platform/core/Application.h"

void Beep() {
  Application->GetBackend().Beep(Application->TickDueTime());
}
