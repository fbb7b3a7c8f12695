// The SNPP send form: the dialog, then the checks, the optional dial-up and
// ping, the summary log line, the conversion, and one conversation per part
// or repeat.
#pragma once

#include "snpp/snpp_dialog.h"

namespace velqo {

void SnppForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send.
void SendSnpp(SnppFields fields);

}  // namespace velqo
