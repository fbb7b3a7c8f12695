// The TAP send in one line: "tap -p 1001 Disk full", through the COM port
// and to the phone number of the last send unless they are given.
#pragma once

#include <string>
#include <vector>

#include "command_line/command_options.h"
#include "results/send_results.h"
#include "tap/tap_dialog.h"

namespace velqo {

// One row per field of the form that a user sets, with the DTMF route's
// names where the field is the same; the COM port and the phone number stand
// in for themselves from the last send. The TAP password is never an
// option: it is the one stored by the configuration.
const std::vector<OptionRow<TapFields>>& TapOptions();

// Calls the terminal with what the words say, through the form's checks and call.
RunOutput TapCommand(const std::string& words);

}  // namespace velqo
