#include "tap/tap_settings.h"

#include "settings/settings.h"

namespace velqo {

TapTimers StoredTapTimers() {
  TapTimers timers;
  for (const TapTimerSetting& setting : kTapTimerSettings) {
    timers.*setting.member = StoredNumberOr(setting.name, timers.*setting.member, setting.lowest, setting.highest);
  }
  return timers;
}

}  // namespace velqo
