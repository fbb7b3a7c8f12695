// The SMTP send form: the dialog, then the checks, the optional dial-up and
// ping, the summary line, the code page, and one mail per pager id and part.
#pragma once

#include <string>

#include "forms/form_again.h"
#include "outbox/resender.h"
#include "results/page_values.h"
#include "results/send_results.h"
#include "smtp/smtp_dialog.h"

namespace velqo {

inline constexpr const char kSmtpVerb[] = "smtp";

RunOutput SmtpForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send; the results of its pages.
RunOutput SendSmtp(SmtpFields fields);
// The same, with a check that keeps the page from going told in `check`.
RunOutput SendSmtp(SmtpFields fields, FailedCheck* check);

// How the outbox sends mails again, with the same conversations.
Resender SmtpResender();

}  // namespace velqo
