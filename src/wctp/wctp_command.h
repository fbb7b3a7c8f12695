// The WCTP send in one line: "wctp --url https://carrier.example/wctp -p
// 1001 --from noc Disk full", to the carrier URL and as the sender of the
// last send unless they are given.
#pragma once

#include <string>
#include <vector>

#include "command_line/command_options.h"
#include "results/send_results.h"
#include "wctp/wctp_dialog.h"

namespace velqo {

// One row per field of the form that a user sets; the carrier URL and the
// sender id stand in for themselves from the last send. The security code
// is never an option: it is the one stored by the configuration or the form.
const std::vector<OptionRow<WctpFields>>& WctpOptions();

// Posts what the words say, through the form's checks and send.
RunOutput WctpCommand(const std::string& words);

}  // namespace velqo
