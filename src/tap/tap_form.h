// The form of the TAP route: one dialog, the checks, the summary line, then
// one call to the paging terminal that carries a page for every pager id
// (and every part of a cut message), between one screen save and restore.
#pragma once

#include <string>

#include "forms/form_again.h"
#include "outbox/resender.h"
#include "results/page_values.h"
#include "results/send_results.h"
#include "tap/tap_dialog.h"

namespace velqo {

inline constexpr const char kTapVerb[] = "tap";

RunOutput TapForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send; the results of its pages.
RunOutput SendTap(TapFields fields);
// The same, with a check that keeps the page from going told in `check`.
RunOutput SendTap(TapFields fields, FailedCheck* check);

// How the outbox sends TAP pages again: the pages of one COM port and number
// in one call.
Resender TapResender();

}  // namespace velqo
