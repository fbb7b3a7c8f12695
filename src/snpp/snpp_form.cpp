// The SNPP send form: the dialog, its checks, the optional dial-up and ping,
// the summary log line, the conversion, and one conversation per part or repeat.
#include <optional>
#include <string>

#include "common/code_page.h"
#include "common/dialup.h"
#include "common/lists.h"
#include "common/send_log.h"
#include "common/send_summary.h"
#include "common/settings.h"
#include "common/status.h"
#include "common/whole_number.h"
#include "plugin/dialog_items.h"
#include "plugin/forms.h"
#include "plugin/host_services.h"
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"
#include "snpp/snpp_conversation.h"

namespace velqo {
namespace {

constexpr int kItemCount = 40;

// The items whose content is read back after the dialog.
enum SnppItem : int {
  kPagerIds = 2,
  kServer = 4,
  kPort = 6,
  kHold = 8,
  kRepeats = 10,
  kCoverage = 12,
  kSubject = 14,
  kTimeout = 16,
  kCut = 18,
  kPassword = 20,
  kCallerId = 22,
  kPreamble = 24,
  kSign = 26,
  kMessage = 28,
  kDialUp = 30,
  kReverse = 31,
  kPing = 32,
  kTo1251 = 34,
  kToKoi8 = 35,
  kToIso = 37,
  kSendButton = 38,
};

constexpr ItemLayout kLayout[kItemCount] = {
    {DI_DOUBLEBOX, 0, 0, 42, 23, MFormTitle, nullptr},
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
};

void FillDialog() {
  FillFromLayout(kLayout, kItemCount);
  SetItemText(kMessage, EditorText);
  for (int check : {kDialUp, kReverse, kPing}) DialogItems[check].Selected = 1;
  DialogItem& first_code_page = DialogItems[kTo1251];
  first_code_page.Selected = 1;
  first_code_page.Focus = -1;
  first_code_page.Flags = DIF_GROUP;
}

// The first required field that is empty, in the order they are checked.
std::optional<int> MissingField() {
  if (ItemText(kServer).empty()) return MErrNoSnppServer;
  if (ItemText(kPagerIds).empty()) return MErrNoPagerId;
  if (ItemText(kMessage).empty()) return MErrNoMessage;
  return std::nullopt;
}

void LogSummary() {
  SendLog(SummaryLine({.tag = "[SMPP]",
                       .message_opening = "\" ",
                       .pager_ids = ItemText(kPagerIds),
                       .message = ItemText(kMessage),
                       .via = ItemText(kServer),
                       .hold = ItemText(kHold),
                       .hold_closing = " )."}));
}

// The chosen code page; none when the texts stay as typed.
std::optional<TCodePage> ChosenTarget() {
  if (ItemChecked(kTo1251)) return CP1251;
  if (ItemChecked(kToKoi8)) return KOI8R;
  if (ItemChecked(kToIso)) return ISO8859;
  return std::nullopt;
}

void ConvertTexts() {
  const std::optional<TCodePage> target = ChosenTarget();
  if (!target) return;
  for (int item : {kPreamble, kSign, kMessage}) SetItemText(item, ConvertCodePage(ItemText(item), *target));
}

SnppValues ValuesFromDialog() {
  SnppValues values;
  values.pager_ids = ItemText(kPagerIds);
  values.host = ItemText(kServer);
  values.port = WholeNumberOr(ItemText(kPort), 444);
  values.hold_until = ItemText(kHold);
  values.coverage = WholeNumberOr(ItemText(kCoverage), -1);
  values.subject = ItemText(kSubject);
  values.timeout = WholeNumberOr(ItemText(kTimeout), 1000);
  values.caller_id = ItemText(kCallerId);
  values.preamble = ItemText(kPreamble);
  values.sign = ItemText(kSign);
  return values;
}

void SendAll(const std::string& password) {
  SnppValues values = ValuesFromDialog();
  values.password = password;
  const std::string message = ItemText(kMessage);
  const std::optional<int32_t> cut = ReadWholeNumber(ItemText(kCut));
  SavedWholeScreen screen;
  if (cut && *cut <= static_cast<int64_t>(message.size())) {
    const int parts = PartCount(message, *cut);
    for (int j = 1; j <= parts; ++j) {
      values.text = NumberedPart(message, j, *cut, ItemChecked(kReverse));
      SnppConversation(values);
    }
    return;
  }
  values.text = message;
  const int32_t repeats = WholeNumberOr(ItemText(kRepeats), 1);
  for (int32_t n = 0; n < repeats; ++n) SnppConversation(values);
}

}  // namespace

void SnppForm() {
  LoadSettings();
  FillDialog();
  const int pressed = ShowDialog(42, 23, "SNPP", kItemCount);
  // The pager password does not stay behind in the shared array.
  const std::string password = ItemText(kPassword);
  WipeItemText(kPassword);
  if (pressed != kSendButton) return;
  if (const std::optional<int> missing = MissingField()) {
    ReportError(*missing);
    return;
  }
  if (!PartLengthUsable(ItemText(kCut))) {
    ReportError(MErrBadCut);
    return;
  }
  if (!EnsureDialUp(ItemChecked(kDialUp))) return;
  if (ItemChecked(kPing) && !PingHost(ItemText(kServer))) {
    ReportError(MErrNoPing);
    return;
  }
  LogSummary();
  ConvertTexts();
  SendAll(password);
}

}  // namespace velqo
