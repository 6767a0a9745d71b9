/*
 * Passes the current tick's due time, empty outside a tick, along.
 */
#include "platform/core/Beep.h"

#include "platform/core/Application.h"

void Beep() {
  CurrentApplication().GetBackend().Beep(CurrentApplication().TickDueTime());
}
