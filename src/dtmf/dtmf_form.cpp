// The form of the modem route: one dialog, the required fields, the summary
// line, then one dialling sequence per pager id, each between its own screen
// save and restore.
#include <optional>
#include <string>

#include "common/lists.h"
#include "common/send_log.h"
#include "common/send_summary.h"
#include "common/status.h"
#include "common/whole_number.h"
#include "dtmf/dtmf_dial.h"
#include "dtmf/keyed_digits.h"
#include "plugin/dialog_items.h"
#include "plugin/forms.h"
#include "plugin/host_services.h"
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"

namespace velqo {
namespace {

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
  DialogItem& pulse = DialogItems[kPulse];
  pulse.Selected = 1;
  pulse.Focus = -1;
  pulse.Flags = DIF_GROUP;
}

// The first required field that is empty, in the order they are checked.
std::optional<int> MissingField() {
  const struct {
    int item;
    int error;
  } required[] = {
      {kPagerIds, MErrNoPagerId}, {kPhone, MErrNoPhone}, {kComPort, MErrNoComPort}, {kMessage, MErrNoMessage}};
  for (const auto& field : required) {
    if (ItemText(field.item).empty()) return field.error;
  }
  return std::nullopt;
}

struct DialValues {
  std::string pager_id, phone, message;
  int32_t com_port = 0, timeout = 0;
  std::string init;
};

// The values of one sequence, read from the fields; empty when a field that
// must hold a number does not.
std::optional<DialValues> ReadDialValues(const std::string& pager_id) {
  const std::optional<std::string> message = KeyedDigits(ItemText(kMessage));
  const std::optional<int32_t> timeout = ReadWholeNumber(ItemText(kTimeout));
  const std::optional<std::string> id = KeyedDigits(pager_id);
  const std::optional<int32_t> com_port = ReadWholeNumber(ItemText(kComPort));
  const std::optional<std::string> phone = KeyedDigits(ItemText(kPhone));
  if (!message || !timeout || !id || !com_port || !phone) return std::nullopt;
  return DialValues{*id, *phone, *message, *com_port, *timeout, ItemText(kInit)};
}

void SetDefault(int item, const char* text) {
  if (ItemText(item).empty()) SetItemText(item, text);
}

}  // namespace

void DtmfForm() {
  FillDialog();
  if (ShowDialog(42, 13, "DTMF", kItemCount) != kSend) return;
  if (const std::optional<int> missing = MissingField()) {
    ReportError(*missing);
    return;
  }
  const std::string ids = ItemText(kPagerIds);
  SendLog(SummaryLine({.tag = "[DTMF]",
                       .message_opening = "\"",
                       .pager_ids = ids,
                       .message = ItemText(kMessage),
                       .via = ItemText(kPhone),
                       .hold = "",  // the modem route has no hold time
                       .hold_closing = ""}));
  const int32_t dial_mode = ItemChecked(kPulse) ? 1 : 2;
  SetDefault(kInit, "ATZ");
  SetDefault(kTimeout, "1000");

  const int count = ListCount(ids, CommaSet());
  for (int i = 1; i <= count; ++i) {
    // Restored at the end of each pass, also when something is thrown.
    const SavedWholeScreen screen;
    const std::optional<DialValues> values = ReadDialValues(ListItem(i, ids, CommaSet()));
    // A field that is no number is the same mistake for every id that would
    // follow (or a mistyped id), so it is reported once and the form ends.
    if (!values) {
      ReportError(MErrNotANumber);
      return;
    }
    DtmfDial(values->pager_id, values->phone, values->com_port, values->message, values->timeout, dial_mode,
             values->init);
  }
}

}  // namespace velqo
