// The SMTP send in one line: "smtp -p 1001 Disk full", to the mail server,
// gateway and sender of the last send unless they are given.
#pragma once

#include <string>
#include <vector>

#include "command_line/command_options.h"
#include "results/send_results.h"
#include "smtp/smtp_dialog.h"

namespace velqo {

// One row per field of the form that a user sets; the mail server, the
// gateway and the sender stand in for themselves from the last send.
const std::vector<OptionRow<SmtpFields>>& SmtpOptions();

// Sends what the words say, through the form's checks and send.
RunOutput SmtpCommand(const std::string& words);

}  // namespace velqo
