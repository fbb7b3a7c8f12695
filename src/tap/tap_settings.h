// What the TAP route keeps in the stored settings: the waits and tries of a
// call, each a value under the settings key that a user may set.
#pragma once

#include "tap/tap_dial.h"

namespace velqo {

// The names of the stored values, with the member of TapTimers each sets.
struct TapTimerSetting {
  const char* name;
  int TapTimers::*member;
  int lowest, highest;  // a stored value outside these is not taken
};
inline constexpr TapTimerSetting kTapTimerSettings[] = {
    {"tap_prompt_interval_ms", &TapTimers::prompt_interval_ms, 0, 600000},
    {"tap_prompt_tries", &TapTimers::prompt_tries, 1, 100},
    {"tap_answer_wait_ms", &TapTimers::answer_wait_ms, 0, 600000},
    {"tap_logon_tries", &TapTimers::logon_tries, 1, 100},
    {"tap_block_tries", &TapTimers::block_tries, 1, 100},
    {"tap_modem_wait_ms", &TapTimers::modem_wait_ms, 0, 600000},
    {"tap_connect_wait_ms", &TapTimers::connect_wait_ms, 0, 600000},
    {"tap_guard_ms", &TapTimers::guard_ms, 0, 10000},
};

// The waits and tries as stored, each one not set (or not taken) at its
// default.
TapTimers StoredTapTimers();

}  // namespace velqo
