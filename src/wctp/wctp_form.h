// The WCTP send form: the dialog, then the checks, the optional dial-up and
// ping, the summary log line, and one operation per pager id and message
// part, posted to the carrier over HTTPS (or plain HTTP, with a warning).
#pragma once

#include <string>

#include "forms/form_again.h"
#include "outbox/resender.h"
#include "results/page_values.h"
#include "results/send_results.h"
#include "wctp/wctp_dialog.h"

namespace velqo {

inline constexpr const char kWctpVerb[] = "wctp";
// The longest HTTP wait that the form takes, in seconds; a longer one is cut
// to it.
inline constexpr int kWctpLongestWaitSeconds = 3600;

RunOutput WctpForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send; the results of its pages.
RunOutput SendWctp(WctpFields fields);
// The same, with a check that keeps the page from going told in `check`.
RunOutput SendWctp(WctpFields fields, FailedCheck* check);

// The security code kept in the settings; empty when none is kept. A code
// that is kept but cannot be read is reported, and is then empty too.
std::string StoredWctpCode();

// How the outbox sends WCTP pages again, with the values they were sent with.
Resender WctpResender();

}  // namespace velqo
