// The end of a send: what was not delivered is kept for sending again, or
// said to be lost, and one box lists it.
#pragma once

#include "common/send_results.h"

namespace velqo {

// Keeps each page that was not delivered, and reports them; the results of
// the send, for the host.
RunOutput FinishSend(SendResults& results);

}  // namespace velqo
