// The form of the modem route: one dialog, the required fields, the summary
// line, then one dialling sequence per pager id, each between its own screen
// save and restore.
#pragma once

#include "dtmf/dtmf_dialog.h"

namespace velqo {

void DtmfForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send.
void SendDtmf(DtmfFields fields);

}  // namespace velqo
