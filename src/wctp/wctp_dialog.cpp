#include "wctp/wctp_dialog.h"

#include "forms/form_again.h"
#include "host_interface/dialog_items.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

constexpr ItemLayout kLayout[kWctpItemCount] = {
    {DI_DOUBLEBOX, 0, 0, kWctpDialogWidth, kWctpDialogHeight, MFormTitle, nullptr},
    {DI_TEXT, 2, 1, 20, 1, MPagerIdLabel, nullptr},
    {DI_EDIT, 20, 1, 40, 1, kNoText, "id_history"},
    {DI_TEXT, 2, 2, 18, 2, MWctpUrlLabel, nullptr},
    {DI_EDIT, 18, 2, 40, 2, kNoText, "wctp_url_history"},
    {DI_TEXT, 2, 3, 18, 3, MWctpSenderLabel, nullptr},
    {DI_EDIT, 18, 3, 40, 3, kNoText, "wctp_sender_history"},
    {DI_TEXT, 2, 4, 18, 4, MWctpCodeLabel, nullptr},
    {DI_PSWEDIT, 18, 4, 40, 4, kNoText, nullptr},
    {DI_TEXT, 2, 5, 18, 5, MWctpCaLabel, nullptr},
    {DI_EDIT, 18, 5, 40, 5, kNoText, "wctp_ca_history"},
    {DI_TEXT, 2, 6, 20, 6, MTimeoutLabel, nullptr},
    {DI_EDIT, 16, 6, 26, 6, kNoText, "timeout_history"},
    {DI_TEXT, 28, 6, 34, 6, MCutLabel, nullptr},
    {DI_EDIT, 34, 6, 40, 6, kNoText, "cut_history"},
    {DI_TEXT, 2, 7, 16, 7, MWctpConnectLabel, nullptr},
    {DI_EDIT, 16, 7, 20, 7, kNoText, "wctp_connect_history"},
    {DI_TEXT, 22, 7, 34, 7, MWctpAnswerLabel, nullptr},
    {DI_EDIT, 34, 7, 40, 7, kNoText, "wctp_answer_history"},
    {DI_SINGLEBOX, 1, 8, 40, 10, MMessageBox, nullptr},
    {DI_EDIT, 2, 9, 39, 9, kNoText, "mess_history"},
    {DI_SINGLEBOX, 1, 11, 40, 16, MOptionsBox, nullptr},
    {DI_CHECKBOX, 4, 12, 0, 0, MDialUpCheck, nullptr},
    {DI_CHECKBOX, 4, 13, 0, 0, MReverseCheck, nullptr},
    {DI_CHECKBOX, 4, 14, 0, 0, MPingCheck, nullptr},
    {DI_CHECKBOX, 4, 15, 0, 0, MWctpDoctypeCheck, nullptr},
    {DI_SINGLEBOX, 1, 17, 40, 21, MWctpProtocolBox, nullptr},
    {DI_RADIOBUTTON, 4, 18, 0, 0, MWctpSubmitRequest, nullptr},
    {DI_RADIOBUTTON, 4, 19, 0, 0, MWctpClientMessage, nullptr},
    {DI_RADIOBUTTON, 4, 20, 0, 0, MWctpVersion1r1, nullptr},
    {DI_RADIOBUTTON, 14, 20, 0, 0, MWctpVersion1r2, nullptr},
    {DI_RADIOBUTTON, 24, 20, 0, 0, MWctpVersion1r3, nullptr},
    {DI_BUTTON, 10, 22, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 21, 22, 0, 0, MCancelButton, nullptr},
};

// Every opening starts from the same state: the edits empty but the message
// and the stored security code, the check boxes off, SubmitRequest chosen
// and focused, DTD 1.3 chosen.
void FillDialog(const std::string& stored_code) {
  FillFromLayout(kLayout, kWctpItemCount);
  SetItemText(kWctpMessage, EditorText);
  SetItemText(kWctpCode, stored_code);
  StartFocusedGroup(kWctpSubmitRequest);
  DialogItems[kWctpVersion1r1].Flags = DIF_GROUP;
  DialogItems[kWctpVersion1r3].Selected = 1;
  RestoreChoices(kWctpForm, kWctpItemCount);
}

WctpVersion ChosenVersion() {
  if (ItemChecked(kWctpVersion1r1)) return WctpVersion::k1r1;
  if (ItemChecked(kWctpVersion1r2)) return WctpVersion::k1r2;
  return WctpVersion::k1r3;
}

WctpFields ReadFields() {
  WctpFields fields;
  fields.pager_ids = ItemText(kWctpPagerIds);
  fields.url = ItemText(kWctpUrl);
  fields.sender_id = ItemText(kWctpSender);
  fields.security_code = ItemText(kWctpCode);
  fields.trusted_certificates = ItemText(kWctpTrusted);
  fields.timeout = WholeNumberOr(ItemText(kWctpTimeout), kWctpDefaultPause);
  fields.part_length = ItemText(kWctpCut);
  fields.connect_seconds = WholeNumberOr(ItemText(kWctpConnect), kWctpDefaultConnectSeconds);
  fields.answer_seconds = WholeNumberOr(ItemText(kWctpAnswer), kWctpDefaultAnswerSeconds);
  fields.message = ItemText(kWctpMessage);
  fields.dial_up = ItemChecked(kWctpDialUp);
  fields.reverse = ItemChecked(kWctpReverse);
  fields.ping = ItemChecked(kWctpPing);
  fields.doctype = ItemChecked(kWctpDoctype);
  fields.transient = ItemChecked(kWctpClientMessage) && !ItemChecked(kWctpSubmitRequest);
  fields.version = static_cast<int>(ChosenVersion());
  return fields;
}

}  // namespace

bool AskWctpFields(const std::string& stored_code, TypedDialog* typed, int focus, WctpFields* fields) {
  if (typed->held()) {
    typed->PutBack(focus);
    SetItemText(kWctpCode, stored_code);
  } else {
    FillDialog(stored_code);
  }
  const int pressed = ShowDialog(kWctpDialogWidth, kWctpDialogHeight, kWctpHelpTopic, kWctpItemCount);
  *fields = ReadFields();
  // The security code does not stay behind in the shared array.
  WipeItemText(kWctpCode);
  if (pressed != kWctpSendButton) return false;
  KeepChoices(kWctpForm, kWctpItemCount);
  typed->Keep(kWctpItemCount);
  return true;
}

int WctpCheckItem(int error) {
  switch (error) {
    case MErrNoWctpUrl:
    case MErrWctpCredentials:
    case MErrWctpBadUrl:
    case MErrBadPort: return kWctpUrl;
    case MErrNoPagerId: return kWctpPagerIds;
    case MErrNoMessage: return kWctpMessage;
    case MErrNoWctpSender: return kWctpSender;
    case MErrBadCut: return kWctpCut;
    default: return -1;
  }
}

}  // namespace velqo
