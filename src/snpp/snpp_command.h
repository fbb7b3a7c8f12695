// The SNPP send in one line: "snpp -p 1001 -s pager.example.net Disk full".
#pragma once

#include <string>
#include <vector>

#include "command_line/command_options.h"
#include "results/send_results.h"
#include "snpp/snpp_dialog.h"

namespace velqo {

// One row per field of the form that a user sets; the server stands in for
// itself from the last send when it is not given. The pager password is
// never an option: it is the one stored by the configuration.
const std::vector<OptionRow<SnppFields>>& SnppOptions();

// Sends what the words say, through the form's checks and send.
RunOutput SnppCommand(const std::string& words);

}  // namespace velqo
