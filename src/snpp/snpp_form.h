// The SNPP send form: the dialog, then the checks, the optional dial-up and
// ping, the summary log line, the conversion, and one conversation per part
// or repeat.
#pragma once

#include <string>

#include "forms/form_again.h"
#include "outbox/resender.h"
#include "results/page_values.h"
#include "results/send_results.h"
#include "snpp/snpp_dialog.h"

namespace velqo {

inline constexpr const char kSnppVerb[] = "snpp";

RunOutput SnppForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send; the results of its pages. A check
// that keeps the page from going is told in `check` when one is given.
RunOutput SendSnpp(SnppFields fields, FailedCheck* check);
RunOutput SendSnpp(SnppFields fields);

// How the outbox sends SNPP pages again, with the same conversations.
Resender SnppResender();

}  // namespace velqo
