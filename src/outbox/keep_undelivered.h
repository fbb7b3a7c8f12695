// The end of a send: what was not delivered is kept in the outbox for
// sending again, or said to be lost, and one box lists it.
#pragma once

#include "results/send_results.h"

namespace velqo {

// Keeps each page of the send that was not delivered (refused for now, not
// sent, or unknown) in the outbox; one refused for good is not kept. Then
// reports them all. The results of the send, for the host. A send that
// only keeps its pages (host_interface/outbox_place.h) keeps every one, due
// at once, and reports nothing.
RunOutput FinishSend(SendResults& results);

}  // namespace velqo
