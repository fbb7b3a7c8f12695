// The SMTP send form: the dialog, then the checks, the optional dial-up and
// ping, the summary line, the code page, and one mail per pager id and part.
#pragma once

#include "smtp/smtp_dialog.h"

namespace velqo {

void SmtpForm();

// The checks and the send of what the fields hold, as the form runs them
// once its dialog has closed with Send.
void SendSmtp(SmtpFields fields);

}  // namespace velqo
