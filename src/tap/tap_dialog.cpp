#include "tap/tap_dialog.h"

#include "forms/form_again.h"
#include "host_interface/dialog_items.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"

namespace velqo {
namespace {

// Rows 1 to 10 are those of the DTMF form; the line, the password and the
// parts follow.
constexpr ItemLayout kLayout[kTapItemCount] = {
    {DI_DOUBLEBOX, 0, 0, 42, 16, MFormTitle, nullptr},
    {DI_TEXT, 2, 1, 20, 1, MPagerIdLabel, nullptr},
    {DI_EDIT, 20, 1, 40, 1, kNoText, "id_history"},
    {DI_TEXT, 2, 2, 20, 2, MPhoneLabel, nullptr},
    {DI_EDIT, 24, 2, 40, 2, kNoText, "phone_history"},
    {DI_TEXT, 2, 3, 20, 3, MTimeoutLabel, nullptr},
    {DI_EDIT, 16, 3, 26, 3, kNoText, "timeout_history"},
    {DI_TEXT, 27, 3, 20, 3, MPortLabel, nullptr},
    {DI_EDIT, 34, 3, 40, 3, kNoText, "comport_history"},
    {DI_SINGLEBOX, 1, 4, 40, 6, MMessageBox, nullptr},
    {DI_EDIT, 2, 5, 39, 5, kNoText, "mess_history"},
    {DI_SINGLEBOX, 1, 7, 40, 9, MDialModeBox, nullptr},
    {DI_RADIOBUTTON, 2, 8, 0, 0, MPulseDial, nullptr},
    {DI_RADIOBUTTON, 22, 8, 0, 0, MToneDial, nullptr},
    {DI_TEXT, 2, 10, 20, 10, MInitLabel, nullptr},
    {DI_EDIT, 24, 10, 40, 10, kNoText, "init_history"},
    {DI_TEXT, 2, 11, 15, 11, MSpeedLabel, nullptr},
    {DI_EDIT, 16, 11, 26, 11, kNoText, "speed_history"},
    {DI_TEXT, 28, 11, 35, 11, MFramingLabel, nullptr},
    {DI_EDIT, 36, 11, 40, 11, kNoText, "framing_history"},
    {DI_TEXT, 2, 12, 15, 12, MPasswordLabel, nullptr},
    {DI_PSWEDIT, 16, 12, 26, 12, kNoText, nullptr},
    {DI_TEXT, 2, 13, 15, 13, MCutLabel, nullptr},
    {DI_EDIT, 16, 13, 26, 13, kNoText, "cut_history"},
    {DI_CHECKBOX, 2, 14, 0, 0, MReverseCheck, nullptr},
    {DI_BUTTON, 10, 15, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 21, 15, 0, 0, MCancelButton, nullptr},
};

void FillDialog(const std::string& stored_password) {
  FillFromLayout(kLayout, kTapItemCount);
  SetItemText(kTapMessage, EditorText);
  SetItemText(kTapPassword, stored_password);
  StartFocusedGroup(kTapPulse);
  RestoreChoices(kTapForm, kTapItemCount);
}

}  // namespace

bool AskTapFields(const std::string& stored_password, TypedDialog* typed, int focus, TapFields* fields) {
  if (typed->held()) {
    typed->PutBack(focus);
    SetItemText(kTapPassword, stored_password);
  } else {
    FillDialog(stored_password);
  }
  const int pressed = ShowDialog(42, 16, kTapHelpTopic, kTapItemCount);
  std::string password = ItemText(kTapPassword);
  // The password does not stay behind in the shared array.
  WipeItemText(kTapPassword);
  if (pressed != kTapSendButton) return false;
  KeepChoices(kTapForm, kTapItemCount);
  fields->password = std::move(password);
  fields->pager_ids = ItemText(kTapPagerIds);
  fields->phone = ItemText(kTapPhone);
  fields->com_port = ItemText(kTapComPort);
  fields->message = ItemText(kTapMessage);
  fields->pulse = ItemChecked(kTapPulse);
  fields->part_length = ItemText(kTapCut);
  fields->reverse = ItemChecked(kTapReverse);
  fields->timeout = ItemTextOrDefault(kTapTimeout, kTapDefaultTimeout);
  fields->init = ItemTextOrDefault(kTapInit, kTapDefaultInit);
  fields->speed = ItemTextOrDefault(kTapSpeed, kTapDefaultSpeed);
  fields->framing = ItemTextOrDefault(kTapFraming, kTapDefaultFraming);
  typed->Keep(kTapItemCount);
  return true;
}

}  // namespace velqo
