#include "smtp/smtp_dialog.h"

#include "common/whole_number.h"
#include "plugin/dialog_items.h"
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"

namespace velqo {
namespace {

void Label(int index, int x1, int y1, int x2, int y2, int msg) {
  PlaceItem(index, DI_TEXT, x1, y1, x2, y2);
  SetItemMsg(index, msg);
}

void Edit(int index, int x1, int y1, int x2, int y2, const char* history) {
  PlaceItem(index, DI_EDIT, x1, y1, x2, y2);
  SetItemHistory(index, history);
}

// A frame or a button with its localized text.
void Titled(int index, int type, int x1, int y1, int x2, int y2, int msg) {
  PlaceItem(index, type, x1, y1, x2, y2);
  SetItemMsg(index, msg);
}

// A check box or radio button with its first state.
void Choice(int index, int type, int x, int y, int msg, bool on) {
  PlaceItem(index, type, x, y, 0, 0).Selected = on ? 1 : 0;
  SetItemMsg(index, msg);
}

// The first button of a radio group: chosen, and holding the focus flag.
void FirstOfGroup(int index, int x, int y, int msg) {
  Choice(index, DI_RADIOBUTTON, x, y, msg, true);
  DialogItems[index].Focus = -1;
  DialogItems[index].Flags = DIF_GROUP;
}

// The gateway mode of the first chosen button; mode 1 when none is.
int ChosenMode() {
  if (ItemChecked(kSmtpMode2) && !ItemChecked(kSmtpMode1)) return 2;
  if (ItemChecked(kSmtpMode3) && !ItemChecked(kSmtpMode1)) return 3;
  return 1;
}

}  // namespace

void FillSmtpDialog() {
  ClearDialog(kSmtpItemCount);
  Titled(0, DI_DOUBLEBOX, 0, 0, 42, 24, MFormTitle);
  Label(1, 2, 1, 20, 1, MPagerIdLabel);
  Edit(kSmtpPagerIds, 20, 1, 40, 1, "id_history");
  Label(3, 2, 2, 20, 2, MSmtpServerLabel);
  Edit(kSmtpServer, 16, 2, 26, 2, "smtp_history");
  Label(5, 28, 2, 34, 3, MPortLabel);
  Edit(kSmtpPort, 34, 2, 40, 3, "port_history");
  Label(7, 2, 3, 20, 3, MHoldLabel);
  Edit(kSmtpHold, 20, 3, 40, 3, "hold_history");
  Label(9, 2, 4, 20, 4, MTimeoutLabel);
  Edit(kSmtpTimeout, 16, 4, 26, 4, "timeout_history");
  Label(11, 27, 4, 20, 4, MCutLabel);
  Edit(kSmtpCut, 34, 4, 40, 4, "cut_history");
  Label(13, 2, 5, 20, 5, MPreambleLabel);
  Edit(kSmtpPreamble, 16, 5, 25, 5, "preamble_history");
  Label(15, 2, 6, 20, 6, MSignLabel);
  Edit(kSmtpSign, 16, 6, 25, 6, "sign_history");
  Titled(17, DI_SINGLEBOX, 1, 7, 40, 11, MModeBox);
  FirstOfGroup(kSmtpMode1, 2, 8, MMode1);
  Choice(kSmtpMode2, DI_RADIOBUTTON, 2, 9, MMode2, false);
  Choice(kSmtpMode3, DI_RADIOBUTTON, 2, 10, MMode3, false);
  Titled(21, DI_SINGLEBOX, 1, 12, 40, 14, MMessageBox);
  Edit(kSmtpMessage, 2, 13, 39, 12, "mess_history");
  SetItemText(kSmtpMessage, EditorText);
  Titled(23, DI_SINGLEBOX, 1, 14, 40, 18, MOptionsBox);
  Choice(kSmtpDialUp, DI_CHECKBOX, 4, 15, MDialUpCheck, true);
  Choice(kSmtpReverse, DI_CHECKBOX, 4, 16, MReverseCheck, true);
  Choice(kSmtpPing, DI_CHECKBOX, 4, 17, MSmtpPingCheck, true);
  Titled(27, DI_SINGLEBOX, 1, 19, 40, 22, MCodePageBox);
  FirstOfGroup(kSmtpTo1251, 4, 20, MCodePage1251);
  Choice(kSmtpToKoi8, DI_RADIOBUTTON, 22, 20, MCodePageKoi8, false);
  Choice(kSmtpNoConversion, DI_RADIOBUTTON, 4, 21, MCodePageNone, false);
  Choice(kSmtpToIso, DI_RADIOBUTTON, 22, 21, MCodePageIso, false);
  Titled(kSmtpSendButton, DI_BUTTON, 10, 23, 0, 0, MSendButton);
  Titled(kSmtpCancelButton, DI_BUTTON, 21, 23, 0, 0, MCancelButton);
  // Drawn on rows 5 and 6, but placed after the buttons in the order of items.
  Label(34, 27, 5, 20, 5, MGatewayLabel);
  Edit(kSmtpGateway, 34, 5, 40, 5, "gate_history");
  Label(36, 27, 6, 20, 6, MSenderLabel);
  Edit(kSmtpSender, 34, 6, 40, 6, "email_history");
}

SmtpFields ReadSmtpFields() {
  SmtpFields fields;
  fields.pager_ids = ItemText(kSmtpPagerIds);
  fields.server = ItemText(kSmtpServer);
  fields.port = WholeNumberOr(ItemText(kSmtpPort), kSmtpDefaultPort);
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
  if (ItemChecked(kSmtpTo1251)) {
    fields.code_page = CP1251;
  } else if (ItemChecked(kSmtpToKoi8)) {
    fields.code_page = KOI8R;
  } else if (ItemChecked(kSmtpToIso)) {
    fields.code_page = ISO8859;
  }
  return fields;
}

}  // namespace velqo
