/*
 * Runs the modem form's dialog on the shared item array: it is filled from the layout table, or
 * from what an earlier round kept, then shown, and read back into the fields only when Send closed
 * it. The error of a failed check is mapped to its item, so that the form can come back with the
 * focus there.
 */
#include "dtmf/dtmf_dialog.h"

#include "forms/form_again.h"
#include "host_interface/dialog_items.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"

namespace velqo {
namespace {

// Each value is a row index in kLayout, so a row added or moved there shifts the numbers after it
// here.
enum DtmfItem : int {
  kPagerIds = 2,
  kPhone = 4,
  kTimeout = 6,
  kComPort = 8,
  kMessage = 10,
  kPulse = 12,
  kInit = 15,
  kSend = 16,
  kItemCount = 18,
};

constexpr ItemLayout kLayout[kItemCount] = {
    {DI_DOUBLEBOX, 0, 0, 42, 13, MFormTitle, nullptr},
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
    {DI_BUTTON, 10, 12, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 21, 12, 0, 0, MCancelButton, nullptr},
};

// Every opening starts from the same state: edits empty but the message,
// pulse dialling chosen and focused.
void FillDialog() {
  FillFromLayout(kLayout, kItemCount);
  SetItemText(kMessage, EditorText);
  StartFocusedGroup(kPulse);
  // Comes last, so that restored choices replace the starting state instead of being overwritten
  // by it.
  RestoreChoices(kDtmfForm, kItemCount);
}

}  // namespace

bool AskDtmfFields(TypedDialog* typed, int focus, DtmfFields* fields) {
  if (typed->held()) {
    typed->PutBack(focus);
  } else {
    FillDialog();
  }
  if (ShowDialog(42, 13, kDtmfHelpTopic, kItemCount) != kSend) return false;
  KeepChoices(kDtmfForm, kItemCount);
  fields->pager_ids = ItemText(kPagerIds);
  fields->phone = ItemText(kPhone);
  fields->com_port = ItemText(kComPort);
  fields->message = ItemText(kMessage);
  // The tone button is not read: pulse off means tones.
  fields->pulse = ItemChecked(kPulse);
  // The defaults go into the fields of the dialog, and are read from there.
  fields->init = ItemTextOrDefault(kInit, kDtmfDefaultInit);
  fields->timeout = ItemTextOrDefault(kTimeout, kDtmfDefaultTimeout);
  // Kept after the defaults are filled in, so a form shown again holds 1000 and ATZ where those
  // edits were left empty.
  typed->Keep(kItemCount);
  return true;
}

int DtmfCheckItem(int error) {
  switch (error) {
    case MErrNoPagerId: return kPagerIds;
    case MErrNoPhone: return kPhone;
    case MErrNoComPort: return kComPort;
    case MErrNoMessage: return kMessage;
    default: return -1;
  }
}

}  // namespace velqo
