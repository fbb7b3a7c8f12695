// The dialogs that the plugin opens.
#pragma once

namespace velqo {

void SnppForm();
void SmtpForm();
void DtmfForm();
// The dial-up settings dialog of the configuration menu.
void ConfigureSettings();

}  // namespace velqo
