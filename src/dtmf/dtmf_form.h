// The form of the modem route: one dialog, the required fields, the summary
// line, then one dialling sequence per pager id, each between its own screen
// save and restore.
#pragma once

#include <string>

#include "dtmf/dtmf_dialog.h"
#include "forms/form_again.h"
#include "outbox/resender.h"
#include "results/page_values.h"
#include "results/send_results.h"

namespace velqo {

inline constexpr const char kDtmfVerb[] = "dtmf";

RunOutput DtmfForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send; the results of its pages.
RunOutput SendDtmf(DtmfFields fields);
// The same, with a check that keeps the page from going told in `check`.
RunOutput SendDtmf(DtmfFields fields, FailedCheck* check);

// Dials one page kept by the outbox again, with the same sequence; its
// result goes into `results`. False when the kept values do not make a page.
Resender DtmfResender();

}  // namespace velqo
