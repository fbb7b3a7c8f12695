// The modem send in one line: "dtmf -p 1001 42", through the COM port and
// to the phone number of the last send unless they are given.
#pragma once

#include <string>
#include <vector>

#include "command_line/command_options.h"
#include "dtmf/dtmf_dialog.h"
#include "results/send_results.h"

namespace velqo {

// One row per field of the form that a user sets; the COM port and the
// phone number stand in for themselves from the last send.
const std::vector<OptionRow<DtmfFields>>& DtmfOptions();

// Dials what the words say, through the form's checks and sequence.
RunOutput DtmfCommand(const std::string& words);

}  // namespace velqo
