/*
 * Shows the SMTP form and turns its items into an SmtpFields. A fresh dialog is filled from a
 * fixed layout and the kept choices, while one already held is put back as typed; both are then
 * shown and read the same way. The item numbers of SmtpItem index the layout table, so the two
 * must change together. After a failed check, SmtpCheckItem gives the item that AskSmtpFields can
 * take as its focus.
 */
#include "smtp/smtp_dialog.h"

#include "forms/code_page_choice.h"
#include "forms/form_again.h"
#include "host_interface/dialog_items.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

// The gateway mode of the first chosen button; mode 1 when none is.
int ChosenMode() {
  // Mode 1 wins over both others, and mode 2 over mode 3: with buttons 2 and 3 both checked the
  // answer is 2.
  if (ItemChecked(kSmtpMode2) && !ItemChecked(kSmtpMode1)) return 2;
  if (ItemChecked(kSmtpMode3) && !ItemChecked(kSmtpMode1)) return 3;
  return 1;
}

// Items 34 to 37 are drawn on rows 5 and 6 but follow the buttons in the
// order of items.
constexpr ItemLayout kLayout[kSmtpItemCount] = {
    {DI_DOUBLEBOX, 0, 0, 42, 24, MFormTitle, nullptr},
    {DI_TEXT, 2, 1, 20, 1, MPagerIdLabel, nullptr},
    {DI_EDIT, 20, 1, 40, 1, kNoText, "id_history"},
    {DI_TEXT, 2, 2, 20, 2, MSmtpServerLabel, nullptr},
    {DI_EDIT, 16, 2, 26, 2, kNoText, "smtp_history"},
    {DI_TEXT, 28, 2, 34, 3, MPortLabel, nullptr},
    {DI_EDIT, 34, 2, 40, 3, kNoText, "port_history"},
    {DI_TEXT, 2, 3, 20, 3, MHoldLabel, nullptr},
    {DI_EDIT, 20, 3, 40, 3, kNoText, "hold_history"},
    {DI_TEXT, 2, 4, 20, 4, MTimeoutLabel, nullptr},
    {DI_EDIT, 16, 4, 26, 4, kNoText, "timeout_history"},
    {DI_TEXT, 27, 4, 20, 4, MCutLabel, nullptr},
    {DI_EDIT, 34, 4, 40, 4, kNoText, "cut_history"},
    {DI_TEXT, 2, 5, 20, 5, MPreambleLabel, nullptr},
    {DI_EDIT, 16, 5, 25, 5, kNoText, "preamble_history"},
    {DI_TEXT, 2, 6, 20, 6, MSignLabel, nullptr},
    {DI_EDIT, 16, 6, 25, 6, kNoText, "sign_history"},
    {DI_SINGLEBOX, 1, 7, 40, 11, MModeBox, nullptr},
    {DI_RADIOBUTTON, 2, 8, 0, 0, MMode1, nullptr},
    {DI_RADIOBUTTON, 2, 9, 0, 0, MMode2, nullptr},
    {DI_RADIOBUTTON, 2, 10, 0, 0, MMode3, nullptr},
    {DI_SINGLEBOX, 1, 12, 40, 14, MMessageBox, nullptr},
    {DI_EDIT, 2, 13, 39, 12, kNoText, "mess_history"},
    {DI_SINGLEBOX, 1, 14, 40, 18, MOptionsBox, nullptr},
    {DI_CHECKBOX, 4, 15, 0, 0, MDialUpCheck, nullptr},
    {DI_CHECKBOX, 4, 16, 0, 0, MReverseCheck, nullptr},
    {DI_CHECKBOX, 4, 17, 0, 0, MSmtpPingCheck, nullptr},
    {DI_SINGLEBOX, 1, 19, 40, 22, MCodePageBox, nullptr},
    {DI_RADIOBUTTON, 4, 20, 0, 0, MCodePage1251, nullptr},
    {DI_RADIOBUTTON, 22, 20, 0, 0, MCodePageKoi8, nullptr},
    {DI_RADIOBUTTON, 4, 21, 0, 0, MCodePageNone, nullptr},
    {DI_RADIOBUTTON, 22, 21, 0, 0, MCodePageIso, nullptr},
    {DI_BUTTON, 10, 23, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 21, 23, 0, 0, MCancelButton, nullptr},
    {DI_TEXT, 27, 5, 20, 5, MGatewayLabel, nullptr},
    {DI_EDIT, 34, 5, 40, 5, kNoText, "gate_history"},
    {DI_TEXT, 27, 6, 20, 6, MSenderLabel, nullptr},
    {DI_EDIT, 34, 6, 40, 6, kNoText, "email_history"},
};

// The order counts: the layout lays down the items, the defaults go on top of it, and the kept
// choices come last so that they replace those defaults.
void FillDialog() {
  FillFromLayout(kLayout, kSmtpItemCount);
  StartFocusedGroup(kSmtpMode1);
  SetItemText(kSmtpMessage, EditorText);
  for (int check : {kSmtpDialUp, kSmtpReverse, kSmtpPing}) DialogItems[check].Selected = 1;
  StartFocusedGroup(kSmtpTo1251);
  RestoreChoices(kSmtpForm, kSmtpItemCount);
}

// The reply wait, the TLS choice, the login, its password and the certificates file have no item
// here, so they keep the struct's defaults.
SmtpFields ReadFields() {
  SmtpFields fields;
  fields.pager_ids = ItemText(kSmtpPagerIds);
  fields.server = ItemText(kSmtpServer);
  // Falls back to -1 rather than 25, so that a port left out can still be told from a typed 25 and
  // follow the TLS choice.
  fields.port = WholeNumberOr(ItemText(kSmtpPort), kSmtpPortNotGiven);
  fields.hold_until = ItemText(kSmtpHold);
  fields.timeout = WholeNumberOr(ItemText(kSmtpTimeout), kSmtpDefaultTimeout);
  fields.part_length = ItemText(kSmtpCut);
  fields.preamble = ItemText(kSmtpPreamble);
  fields.sign = ItemText(kSmtpSign);
  fields.message = ItemText(kSmtpMessage);
  fields.gateway = ItemText(kSmtpGateway);
  fields.sender = ItemText(kSmtpSender);
  fields.mode = ChosenMode();
  fields.dial_up = ItemChecked(kSmtpDialUp);
  fields.reverse = ItemChecked(kSmtpReverse);
  fields.ping = ItemChecked(kSmtpPing);
  // The button for no conversion is not in the list: with it chosen none of these three is, and
  // the empty code page keeps the texts in CP866.
  fields.code_page = ChosenCodePage({kSmtpTo1251, kSmtpToKoi8, kSmtpToIso});
  return fields;
}

}  // namespace

bool AskSmtpFields(TypedDialog* typed, int focus, SmtpFields* fields) {
  if (typed->held()) {
    typed->PutBack(focus);
  } else {
    FillDialog();
  }
  // The size repeats that of the double box in the first row of kLayout; change both together.
  const int pressed = ShowDialog(42, 24, kSmtpHelpTopic, kSmtpItemCount);
  *fields = ReadFields();
  // The fields are already filled at this point, even after a cancel, but the choices and the
  // typed dialog are kept only after Send.
  if (pressed != kSmtpSendButton) return false;
  KeepChoices(kSmtpForm, kSmtpItemCount);
  typed->Keep(kSmtpItemCount);
  return true;
}

// A timeout needs no case, because ReadFields has already replaced an unusable one with the
// default.
int SmtpCheckItem(int error) {
  switch (error) {
    case MErrNoSmtpServer: return kSmtpServer;
    case MErrNoPagerId: return kSmtpPagerIds;
    case MErrNoMessage: return kSmtpMessage;
    case MErrNoGateway:
    case MErrGatewayAt: return kSmtpGateway;
    case MErrNoSender: return kSmtpSender;
    case MErrBadPort: return kSmtpPort;
    case MErrBadCut: return kSmtpCut;
    default: return -1;
  }
}

}  // namespace velqo
