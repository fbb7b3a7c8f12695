#include "snpp/snpp_dialog.h"

#include "forms/code_page_choice.h"
#include "forms/form_again.h"
#include "host_interface/dialog_items.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

// The frame grew by the two rows of the login below the buttons.
constexpr int kFrameWidth = 42;
constexpr int kFrameHeight = 25;

constexpr ItemLayout kLayout[kSnppItemCount] = {
    {DI_DOUBLEBOX, 0, 0, kFrameWidth, kFrameHeight, MFormTitle, nullptr},
    {DI_TEXT, 2, 1, 20, 1, MPagerIdLabel, nullptr},
    {DI_EDIT, 20, 1, 40, 1, kNoText, "id_history"},
    {DI_TEXT, 2, 2, 20, 2, MSnppServerLabel, nullptr},
    {DI_EDIT, 16, 2, 26, 2, kNoText, "snpp_history"},
    {DI_TEXT, 28, 2, 34, 3, MPortLabel, nullptr},
    {DI_EDIT, 34, 2, 40, 3, kNoText, "port_history"},
    {DI_TEXT, 2, 3, 20, 3, MHoldLabel, nullptr},
    {DI_EDIT, 20, 3, 40, 3, kNoText, "hold_history"},
    {DI_TEXT, 2, 4, 20, 4, MRepeatsLabel, nullptr},
    {DI_EDIT, 20, 4, 26, 4, kNoText, "repeats_history"},
    {DI_TEXT, 28, 4, 34, 4, MCoverageLabel, nullptr},
    {DI_EDIT, 34, 4, 40, 4, kNoText, "cover_history"},
    {DI_TEXT, 2, 5, 20, 5, MSubjectLabel, nullptr},
    {DI_EDIT, 20, 5, 40, 5, kNoText, "subject_history"},
    {DI_TEXT, 2, 6, 20, 7, MTimeoutLabel, nullptr},
    {DI_EDIT, 16, 6, 26, 7, kNoText, "timeout_history"},
    {DI_TEXT, 28, 6, 20, 7, MCutLabel, nullptr},
    {DI_EDIT, 34, 6, 40, 7, kNoText, "cut_history"},
    {DI_TEXT, 2, 7, 20, 7, MPasswordLabel, nullptr},
    {DI_PSWEDIT, 16, 7, 26, 7, kNoText, nullptr},
    {DI_TEXT, 28, 7, 20, 7, MCallerIdLabel, nullptr},
    {DI_EDIT, 34, 7, 40, 7, kNoText, "cid_history"},
    {DI_TEXT, 2, 8, 20, 8, MPreambleLabel, nullptr},
    {DI_EDIT, 16, 8, 40, 8, kNoText, "preamble_history"},
    {DI_TEXT, 2, 9, 20, 9, MSignLabel, nullptr},
    {DI_EDIT, 16, 9, 40, 9, kNoText, "sign_history"},
    {DI_SINGLEBOX, 1, 10, 40, 12, MMessageBox, nullptr},
    {DI_EDIT, 2, 11, 39, 12, kNoText, "mess_history"},
    {DI_SINGLEBOX, 1, 13, 40, 17, MOptionsBox, nullptr},
    {DI_CHECKBOX, 4, 14, 0, 0, MDialUpCheck, nullptr},
    {DI_CHECKBOX, 4, 15, 0, 0, MReverseCheck, nullptr},
    {DI_CHECKBOX, 4, 16, 0, 0, MPingCheck, nullptr},
    {DI_SINGLEBOX, 1, 18, 40, 21, MCodePageBox, nullptr},
    {DI_RADIOBUTTON, 4, 19, 0, 0, MCodePage1251, nullptr},
    {DI_RADIOBUTTON, 22, 19, 0, 0, MCodePageKoi8, nullptr},
    {DI_RADIOBUTTON, 4, 20, 0, 0, MCodePageNone, nullptr},
    {DI_RADIOBUTTON, 22, 20, 0, 0, MCodePageIso, nullptr},
    {DI_BUTTON, 10, 22, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 21, 22, 0, 0, MCancelButton, nullptr},
    {DI_TEXT, 2, 23, 20, 23, MLoginLabel, nullptr},
    {DI_EDIT, 20, 23, 40, 23, kNoText, "snpp_login_history"},
    {DI_TEXT, 2, 24, 20, 24, MLoginPasswordLabel, nullptr},
    {DI_PSWEDIT, 20, 24, 40, 24, kNoText, nullptr},
};

// The first opening starts from the same state: edits empty but the message
// and the stored login password, check boxes on, the first code page chosen
// and focused; a person's form then has the choices of its last Send.
void FillDialog(const std::string& login_password) {
  FillFromLayout(kLayout, kSnppItemCount);
  SetItemText(kSnppMessage, EditorText);
  SetItemText(kSnppLoginPassword, login_password);
  for (int check : {kSnppDialUp, kSnppReverse, kSnppPing}) DialogItems[check].Selected = 1;
  StartFocusedGroup(kSnppTo1251);
  RestoreChoices(kSnppForm, kSnppItemCount);
}

SnppFields ReadFields() {
  SnppFields fields;
  fields.pager_ids = ItemText(kSnppPagerIds);
  fields.server = ItemText(kSnppServer);
  fields.port = WholeNumberOr(ItemText(kSnppPort), kSnppDefaultPort);
  fields.hold_until = ItemText(kSnppHold);
  fields.repeats = WholeNumberOr(ItemText(kSnppRepeats), 1);
  fields.coverage = WholeNumberOr(ItemText(kSnppCoverage), -1);
  fields.subject = ItemText(kSnppSubject);
  fields.timeout = WholeNumberOr(ItemText(kSnppTimeout), kSnppDefaultTimeout);
  fields.part_length = ItemText(kSnppCut);
  fields.password = ItemText(kSnppPassword);
  fields.caller_id = ItemText(kSnppCallerId);
  fields.preamble = ItemText(kSnppPreamble);
  fields.sign = ItemText(kSnppSign);
  fields.message = ItemText(kSnppMessage);
  fields.dial_up = ItemChecked(kSnppDialUp);
  fields.reverse = ItemChecked(kSnppReverse);
  fields.ping = ItemChecked(kSnppPing);
  fields.code_page = ChosenCodePage({kSnppTo1251, kSnppToKoi8, kSnppToIso});
  fields.login = ItemText(kSnppLogin);
  fields.login_password = ItemText(kSnppLoginPassword);
  return fields;
}

}  // namespace

bool AskSnppFields(const std::string& login_password, TypedDialog* typed, int focus, SnppFields* fields) {
  if (typed->held()) {
    typed->PutBack(focus);
    SetItemText(kSnppLoginPassword, login_password);
  } else {
    FillDialog(login_password);
  }
  const int pressed = ShowDialog(kFrameWidth, kFrameHeight, kSnppHelpTopic, kSnppItemCount);
  *fields = ReadFields();
  // Neither password stays behind in the shared array.
  WipeItemText(kSnppPassword);
  WipeItemText(kSnppLoginPassword);
  if (pressed != kSnppSendButton) return false;
  KeepChoices(kSnppForm, kSnppItemCount);
  typed->Keep(kSnppItemCount);
  return true;
}

int SnppCheckItem(int error) {
  switch (error) {
    case MErrNoSnppServer: return kSnppServer;
    case MErrNoPagerId: return kSnppPagerIds;
    case MErrNoMessage: return kSnppMessage;
    case MErrBadCut: return kSnppCut;
    case MErrLoginBlank: return kSnppLogin;
    case MErrBadPort: return kSnppPort;
    default: return -1;
  }
}

}  // namespace velqo
