// Helpers the command layer's own sources share; not for its users.
#pragma once

#include "LanguageFlag.h"
#include "scheduler.h"

namespace orvcom {

// The text of the current language.
inline const char* Pick(const char* english, const char* chinese) {
  return IsEnglish() ? english : chinese;
}

// OnSendDue() once, ms from now on the installed loop, replacing an
// earlier call; nothing without a loop.
void ScheduleSendDue(int ms);
void StopSendDue();
// The port is closing or replaced: its watch ends and nobody owns it.
void EndPortWatch();

}  // namespace orvcom
