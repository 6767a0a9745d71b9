/*
 * Passes a beep to the back end with the tick's due time.
 */
#include "platform/app/Beep.h"

#include "platform/app/Application.h"

void Beep() {
  Application->GetBackend().Beep(Application->TickDueTime());
}
