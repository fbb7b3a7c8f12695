// The form of the modem route: one dialog, the required fields, the summary
// line, then one dialling sequence per pager id, each between its own screen
// save and restore.
#include <optional>
#include <string>

#include "common/lists.h"
#include "common/send_log.h"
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

void FillDialog() {
  ClearDialog(kItemCount);
  PlaceItem(0, DI_DOUBLEBOX, 0, 0, 42, 13);
  SetItemMsg(0, MFormTitle);
  PlaceItem(1, DI_TEXT, 2, 1, 20, 1);
  SetItemMsg(1, MPagerIdLabel);
  PlaceItem(kPagerIds, DI_EDIT, 20, 1, 40, 1);
  SetItemHistory(kPagerIds, "id_history");
  PlaceItem(3, DI_TEXT, 2, 2, 20, 2);
  SetItemMsg(3, MPhoneLabel);
  PlaceItem(kPhone, DI_EDIT, 24, 2, 40, 2);
  SetItemHistory(kPhone, "phone_history");
  PlaceItem(5, DI_TEXT, 2, 3, 20, 3);
  SetItemMsg(5, MTimeoutLabel);
  PlaceItem(kTimeout, DI_EDIT, 16, 3, 26, 3);
  SetItemHistory(kTimeout, "timeout_history");
  PlaceItem(7, DI_TEXT, 27, 3, 20, 3);
  SetItemMsg(7, MPortLabel);
  PlaceItem(kComPort, DI_EDIT, 34, 3, 40, 3);
  SetItemHistory(kComPort, "comport_history");
  PlaceItem(9, DI_SINGLEBOX, 1, 4, 40, 6);
  SetItemMsg(9, MMessageBox);
  PlaceItem(kMessage, DI_EDIT, 2, 5, 39, 5);
  SetItemText(kMessage, EditorText);
  SetItemHistory(kMessage, "mess_history");
  PlaceItem(11, DI_SINGLEBOX, 1, 7, 40, 9);
  SetItemMsg(11, MDialModeBox);
  DialogItem& pulse = PlaceItem(kPulse, DI_RADIOBUTTON, 2, 8, 0, 0);
  SetItemMsg(kPulse, MPulseDial);
  pulse.Selected = 1;
  pulse.Focus = -1;
  pulse.Flags = DIF_GROUP;
  PlaceItem(13, DI_RADIOBUTTON, 22, 8, 0, 0);
  SetItemMsg(13, MToneDial);
  PlaceItem(14, DI_TEXT, 2, 10, 20, 10);
  SetItemMsg(14, MInitLabel);
  PlaceItem(kInit, DI_EDIT, 24, 10, 40, 10);
  SetItemHistory(kInit, "init_history");
  PlaceItem(kSend, DI_BUTTON, 10, 12, 0, 0);
  SetItemMsg(kSend, MSendButton);
  PlaceItem(17, DI_BUTTON, 21, 12, 0, 0);
  SetItemMsg(17, MCancelButton);
}

// The first required field that is empty, in the order they are checked.
std::optional<int> MissingField() {
  const struct {
    int item;
    int error;
  } required[] = {{kPagerIds, MErrNoPagerId}, {kPhone, MErrNoPhone}, {kComPort, MErrNoComPort}, {kMessage, MErrNoMessage}};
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
  SendLog("[DTMF] To: " + ids + ". Message: \"" + ItemText(kMessage) + "\" via " + ItemText(kPhone));
  const int32_t dial_mode = ItemChecked(kPulse) ? 1 : 2;
  SetDefault(kInit, "ATZ");
  SetDefault(kTimeout, "1000");

  const int count = ListCount(ids, CommaSet());
  for (int i = 1; i <= count; ++i) {
    SaveWholeScreen();
    const std::optional<DialValues> values = ReadDialValues(ListItem(i, ids, CommaSet()));
    // A field that is no number is the same mistake for every id that would
    // follow (or a mistyped id), so it is reported once and the form ends.
    if (!values) {
      ReportError(MErrNotANumber);
      RestoreSavedScreen();
      return;
    }
    DtmfDial(values->pager_id, values->phone, values->com_port, values->message, values->timeout, dial_mode,
             values->init);
    RestoreSavedScreen();
  }
}

}  // namespace velqo
