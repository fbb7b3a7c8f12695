/*
 * Holds the expected state of each of the plugin's dialogs as tables and compares an opened dialog
 * with them. Short helpers build the rows, each layout function returns one table, and
 * ExpectOpenedAsLaidOut walks a table beside the items the host recorded. Rows stand in item
 * order, which is also how tests address fields, so a row's position matters as much as its
 * contents. Captions are kept as message ids and looked up through the host at comparison time.
 */
#include "support/dialog_layouts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host_interface/msg_ids.h"

namespace velqo::testing {
namespace {

// Shorthands for the rows below.
LaidItem Box(int type, int x1, int y1, int x2, int y2, int text) { return {type, x1, y1, x2, y2, text}; }
LaidItem Text(int x1, int y1, int x2, int y2, int text) { return {DI_TEXT, x1, y1, x2, y2, text}; }
// The history name also decides the flag: with a name the item must carry DIF_HISTORY, with
// nullptr it must have no flags. The text defaults to empty; the message fields pass kMessageText
// instead.
LaidItem Edit(int x1, int y1, int x2, int y2, const char* history, int text = kEmptyText) {
  return {DI_EDIT, x1, y1, x2, y2, text, history, 0, 0, history != nullptr ? uint32_t{DIF_HISTORY} : 0u};
}
// Takes no history name, so a masked field is expected without DIF_HISTORY.
LaidItem Password(int x1, int y1, int x2, int y2) { return {DI_PSWEDIT, x1, y1, x2, y2, kEmptyText}; }
// Boxes are expected checked unless the caller passes 0. X2 and Y2 are 0, as for radio buttons and
// buttons, which are placed by their first corner alone.
LaidItem Check(int x1, int y1, int text, int selected = 1) {
  return {DI_CHECKBOX, x1, y1, 0, 0, text, nullptr, selected};
}
// The first radio button of a group is on, holds the focus flag and starts the group.
LaidItem FirstRadio(int x1, int y1, int text) {
  // The values after the missing history are Selected 1, Focus -1 and the group flag. A group that
  // starts with another button chosen, or without focus, has to spell out its row instead.
  return {DI_RADIOBUTTON, x1, y1, 0, 0, text, nullptr, 1, -1, DIF_GROUP};
}
LaidItem Radio(int x1, int y1, int text) { return {DI_RADIOBUTTON, x1, y1, 0, 0, text}; }
// Focus is 0 unless given; the configuration dialog passes -1 for the button on which its cursor
// starts.
LaidItem Button(int x1, int y1, int text, int focus = 0) {
  return {DI_BUTTON, x1, y1, 0, 0, text, nullptr, 0, focus};
}

}  // namespace

// Counted from 0, the message is item 28, the reverse box 31, the code pages 34 to 37 and Send 38.
// The login rows at the end take 40 to 43; placed higher up, they would shift every number after
// them. The table is built on the first call and lives until the program ends, so references to it
// stay valid.
const DialogLayout& SnppLayout() {
  static const DialogLayout layout{
      "SNPP",
      42,
      25,
      {
          Box(DI_DOUBLEBOX, 0, 0, 42, 25, MFormTitle),
          Text(2, 1, 20, 1, MPagerIdLabel),
          Edit(20, 1, 40, 1, "id_history"),
          Text(2, 2, 20, 2, MSnppServerLabel),
          Edit(16, 2, 26, 2, "snpp_history"),
          Text(28, 2, 34, 3, MPortLabel),
          Edit(34, 2, 40, 3, "port_history"),
          Text(2, 3, 20, 3, MHoldLabel),
          Edit(20, 3, 40, 3, "hold_history"),
          Text(2, 4, 20, 4, MRepeatsLabel),
          Edit(20, 4, 26, 4, "repeats_history"),
          Text(28, 4, 34, 4, MCoverageLabel),
          Edit(34, 4, 40, 4, "cover_history"),
          Text(2, 5, 20, 5, MSubjectLabel),
          Edit(20, 5, 40, 5, "subject_history"),
          Text(2, 6, 20, 7, MTimeoutLabel),
          Edit(16, 6, 26, 7, "timeout_history"),
          Text(28, 6, 20, 7, MCutLabel),
          Edit(34, 6, 40, 7, "cut_history"),
          Text(2, 7, 20, 7, MPasswordLabel),
          Password(16, 7, 26, 7),
          Text(28, 7, 20, 7, MCallerIdLabel),
          Edit(34, 7, 40, 7, "cid_history"),
          Text(2, 8, 20, 8, MPreambleLabel),
          Edit(16, 8, 40, 8, "preamble_history"),
          Text(2, 9, 20, 9, MSignLabel),
          Edit(16, 9, 40, 9, "sign_history"),
          Box(DI_SINGLEBOX, 1, 10, 40, 12, MMessageBox),
          Edit(2, 11, 39, 12, "mess_history", kMessageText),
          Box(DI_SINGLEBOX, 1, 13, 40, 17, MOptionsBox),
          Check(4, 14, MDialUpCheck),
          Check(4, 15, MReverseCheck),
          Check(4, 16, MPingCheck),
          Box(DI_SINGLEBOX, 1, 18, 40, 21, MCodePageBox),
          FirstRadio(4, 19, MCodePage1251),
          Radio(22, 19, MCodePageKoi8),
          Radio(4, 20, MCodePageNone),
          Radio(22, 20, MCodePageIso),
          Button(10, 22, MSendButton),
          Button(21, 22, MCancelButton),
          // The login, after the buttons in the order of items and on the rows below them.
          Text(2, 23, 20, 23, MLoginLabel),
          Edit(20, 23, 40, 23, "snpp_login_history"),
          Text(2, 24, 20, 24, MLoginPasswordLabel),
          Password(20, 24, 40, 24),  // the stored login password, of which there is none here
      }};
  return layout;
}

// Two radio groups stand here, and each FirstRadio opens one, so the first mode and code page 1251
// are both expected on. Send is item 32; the gateway and sender edits come after the buttons as
// items 35 and 37, whatever row they are drawn on.
const DialogLayout& SmtpLayout() {
  static const DialogLayout layout{
      "SMTP",
      42,
      24,
      {
          Box(DI_DOUBLEBOX, 0, 0, 42, 24, MFormTitle),
          Text(2, 1, 20, 1, MPagerIdLabel),
          Edit(20, 1, 40, 1, "id_history"),
          Text(2, 2, 20, 2, MSmtpServerLabel),
          Edit(16, 2, 26, 2, "smtp_history"),
          Text(28, 2, 34, 3, MPortLabel),
          Edit(34, 2, 40, 3, "port_history"),
          Text(2, 3, 20, 3, MHoldLabel),
          Edit(20, 3, 40, 3, "hold_history"),
          Text(2, 4, 20, 4, MTimeoutLabel),
          Edit(16, 4, 26, 4, "timeout_history"),
          Text(27, 4, 20, 4, MCutLabel),
          Edit(34, 4, 40, 4, "cut_history"),
          Text(2, 5, 20, 5, MPreambleLabel),
          Edit(16, 5, 25, 5, "preamble_history"),
          Text(2, 6, 20, 6, MSignLabel),
          Edit(16, 6, 25, 6, "sign_history"),
          Box(DI_SINGLEBOX, 1, 7, 40, 11, MModeBox),
          FirstRadio(2, 8, MMode1),
          Radio(2, 9, MMode2),
          Radio(2, 10, MMode3),
          Box(DI_SINGLEBOX, 1, 12, 40, 14, MMessageBox),
          Edit(2, 13, 39, 12, "mess_history", kMessageText),
          Box(DI_SINGLEBOX, 1, 14, 40, 18, MOptionsBox),
          Check(4, 15, MDialUpCheck),
          Check(4, 16, MReverseCheck),
          Check(4, 17, MSmtpPingCheck),
          Box(DI_SINGLEBOX, 1, 19, 40, 22, MCodePageBox),
          FirstRadio(4, 20, MCodePage1251),
          Radio(22, 20, MCodePageKoi8),
          Radio(4, 21, MCodePageNone),
          Radio(22, 21, MCodePageIso),
          Button(10, 23, MSendButton),
          Button(21, 23, MCancelButton),
          // After the buttons in the order of items, though drawn on rows 5 and 6.
          Text(27, 5, 20, 5, MGatewayLabel),
          Edit(34, 5, 40, 5, "gate_history"),
          Text(27, 6, 20, 6, MSenderLabel),
          Edit(34, 6, 40, 6, "email_history"),
      }};
  return layout;
}

// The message is item 10 and Send item 16. The fields are the pager id, phone, timeout, port and
// modem setup, with no server, code page or options.
const DialogLayout& DtmfLayout() {
  static const DialogLayout layout{
      "DTMF",
      42,
      13,
      {
          Box(DI_DOUBLEBOX, 0, 0, 42, 13, MFormTitle),
          Text(2, 1, 20, 1, MPagerIdLabel),
          Edit(20, 1, 40, 1, "id_history"),
          Text(2, 2, 20, 2, MPhoneLabel),
          Edit(24, 2, 40, 2, "phone_history"),
          Text(2, 3, 20, 3, MTimeoutLabel),
          Edit(16, 3, 26, 3, "timeout_history"),
          Text(27, 3, 20, 3, MPortLabel),
          Edit(34, 3, 40, 3, "comport_history"),
          Box(DI_SINGLEBOX, 1, 4, 40, 6, MMessageBox),
          Edit(2, 5, 39, 5, "mess_history", kMessageText),
          Box(DI_SINGLEBOX, 1, 7, 40, 9, MDialModeBox),
          FirstRadio(2, 8, MPulseDial),
          Radio(22, 8, MToneDial),
          Text(2, 10, 20, 10, MInitLabel),
          Edit(24, 10, 40, 10, "init_history"),
          Button(10, 12, MSendButton),
          Button(21, 12, MCancelButton),
      }};
  return layout;
}

// Items 1 to 15 match the DTMF dialog row for row, from the pager id to the init string. The
// speed, framing, password, cut and reverse items follow, which moves Send from 16 to 25. The
// reverse box is spelled out without a selected value and so is expected unchecked, where SNPP and
// SMTP open it checked.
const DialogLayout& TapLayout() {
  static const DialogLayout layout{
      "TAP",
      42,
      16,
      {
          Box(DI_DOUBLEBOX, 0, 0, 42, 16, MFormTitle),
          Text(2, 1, 20, 1, MPagerIdLabel),
          Edit(20, 1, 40, 1, "id_history"),
          Text(2, 2, 20, 2, MPhoneLabel),
          Edit(24, 2, 40, 2, "phone_history"),
          Text(2, 3, 20, 3, MTimeoutLabel),
          Edit(16, 3, 26, 3, "timeout_history"),
          Text(27, 3, 20, 3, MPortLabel),
          Edit(34, 3, 40, 3, "comport_history"),
          Box(DI_SINGLEBOX, 1, 4, 40, 6, MMessageBox),
          Edit(2, 5, 39, 5, "mess_history", kMessageText),
          Box(DI_SINGLEBOX, 1, 7, 40, 9, MDialModeBox),
          FirstRadio(2, 8, MPulseDial),
          Radio(22, 8, MToneDial),
          Text(2, 10, 20, 10, MInitLabel),
          Edit(24, 10, 40, 10, "init_history"),
          Text(2, 11, 15, 11, MSpeedLabel),
          Edit(16, 11, 26, 11, "speed_history"),
          Text(28, 11, 35, 11, MFramingLabel),
          Edit(36, 11, 40, 11, "framing_history"),
          Text(2, 12, 15, 12, MPasswordLabel),
          Password(16, 12, 26, 12),  // the stored TAP password, when one is stored
          Text(2, 13, 15, 13, MCutLabel),
          Edit(16, 13, 26, 13, "cut_history"),
          {DI_CHECKBOX, 2, 14, 0, 0, MReverseCheck},
          Button(10, 15, MSendButton),
          Button(21, 15, MCancelButton),
      }};
  return layout;
}

// The edits here have no history, so the comparison checks their Selected value and expects no
// history flag. The TLS group is written out rather than started with FirstRadio, since that
// helper would expect the focus flag on item 18 as well, while the cursor belongs on item 7, the
// Save button.
const DialogLayout& ConfigLayout() {
  static const DialogLayout layout{
      "CONFIG",
      42,
      18,
      {
          Box(DI_DOUBLEBOX, 0, 0, 42, 18, MConfigTitle),
          Text(1, 1, 0, 0, MRasEntryLabel),
          Edit(20, 1, 41, 0, nullptr),
          Text(1, 3, 0, 0, MRasLoginLabel),
          Edit(20, 3, 41, 0, nullptr),
          Text(1, 4, 0, 0, MRasPassLabel),
          Password(20, 4, 41, 0),
          Button(10, 6, MSendButton, -1),  // the cursor starts on Save
          Button(19, 6, MCancelButton),
          // The routes' passwords, a row each below the buttons.
          Text(1, 7, 0, 0, MSnppPassLabel),
          Password(20, 7, 41, 0),
          Text(1, 8, 0, 0, MConfigLoginPassLabel),
          Password(20, 8, 41, 0),
          Text(1, 9, 0, 0, MTapPassLabel),
          Password(20, 9, 41, 0),
          Text(1, 10, 0, 0, MConfigWctpCode),
          Password(20, 10, 41, 0),
          // The SMTP route's mail server: TLS (offered in a fresh configuration), the login, its password
          // and the trusted certificates file.
          Text(1, 11, 0, 0, MConfigSmtpTls),
          {DI_RADIOBUTTON, 20, 11, 0, 0, MConfigTlsOffered, nullptr, 1, 0, DIF_GROUP},
          Radio(20, 12, MConfigTlsRequired),
          Radio(20, 13, MConfigTlsImplicit),
          Radio(20, 14, MConfigTlsNever),
          Text(1, 15, 0, 0, MConfigSmtpLogin),
          Edit(20, 15, 41, 0, nullptr),
          Text(1, 16, 0, 0, MConfigSmtpPass),
          Password(20, 16, 41, 0),
          Text(1, 17, 0, 0, MConfigSmtpCaFile),
          Edit(20, 17, 41, 0, nullptr),
      }};
  return layout;
}

// All four option boxes are expected unchecked, hence the explicit 0 in each row. In the version
// group the start and the choice are separate: the 1.1 button carries DIF_GROUP with Selected 0,
// and the 1.3 button, two rows later, has Selected 1. The group flag on 1.1 also ends the protocol
// group above, so both groups can have a button on.
const DialogLayout& WctpLayout() {
  static const DialogLayout layout{
      "WCTP",
      42,
      23,
      {
          Box(DI_DOUBLEBOX, 0, 0, 42, 23, MFormTitle),
          Text(2, 1, 20, 1, MPagerIdLabel),
          Edit(20, 1, 40, 1, "id_history"),
          Text(2, 2, 18, 2, MWctpUrlLabel),
          Edit(18, 2, 40, 2, "wctp_url_history"),
          Text(2, 3, 18, 3, MWctpSenderLabel),
          Edit(18, 3, 40, 3, "wctp_sender_history"),
          Text(2, 4, 18, 4, MWctpCodeLabel),
          Password(18, 4, 40, 4),  // no history; the stored code, none on a first run
          Text(2, 5, 18, 5, MWctpCaLabel),
          Edit(18, 5, 40, 5, "wctp_ca_history"),
          Text(2, 6, 20, 6, MTimeoutLabel),
          Edit(16, 6, 26, 6, "timeout_history"),
          Text(28, 6, 34, 6, MCutLabel),
          Edit(34, 6, 40, 6, "cut_history"),
          Text(2, 7, 16, 7, MWctpConnectLabel),
          Edit(16, 7, 20, 7, "wctp_connect_history"),
          Text(22, 7, 34, 7, MWctpAnswerLabel),
          Edit(34, 7, 40, 7, "wctp_answer_history"),
          Box(DI_SINGLEBOX, 1, 8, 40, 10, MMessageBox),
          Edit(2, 9, 39, 9, "mess_history", kMessageText),
          Box(DI_SINGLEBOX, 1, 11, 40, 16, MOptionsBox),
          Check(4, 12, MDialUpCheck, 0),
          Check(4, 13, MReverseCheck, 0),
          Check(4, 14, MPingCheck, 0),
          Check(4, 15, MWctpDoctypeCheck, 0),
          Box(DI_SINGLEBOX, 1, 17, 40, 21, MWctpProtocolBox),
          FirstRadio(4, 18, MWctpSubmitRequest),
          Radio(4, 19, MWctpClientMessage),
          // The DTD version: a group of its own, 1.3 chosen.
          {DI_RADIOBUTTON, 4, 20, 0, 0, MWctpVersion1r1, nullptr, 0, 0, DIF_GROUP},
          Radio(14, 20, MWctpVersion1r2),
          {DI_RADIOBUTTON, 24, 20, 0, 0, MWctpVersion1r3, nullptr, 1},
          Button(10, 22, MSendButton),
          Button(21, 22, MCancelButton),
      }};
  return layout;
}

// The pointers lead to the static tables and stay valid after the call. A new layout has to be
// added here as well, or a test that goes through this list will pass it by.
std::vector<const DialogLayout*> AllLayouts() {
  return {&SnppLayout(), &SmtpLayout(), &DtmfLayout(), &TapLayout(), &ConfigLayout(), &WctpLayout()};
}

// The message stands in for the rows marked kMessageText, so a caller passes the text already cut
// to what the field can show. Mismatches are reported as test failures with the dialog's help
// topic and the item number, and the walk goes on, so one run shows every difference.
void ExpectOpenedAsLaidOut(const HostCall& dialog, const DialogLayout& layout, TestHost& host,
                           const std::string& message) {
  SCOPED_TRACE(layout.help);
  EXPECT_EQ(dialog.help, layout.help);
  EXPECT_EQ(dialog.module_number, host.startup().ModuleNumber);
  EXPECT_EQ(dialog.x, -1);  // centred
  EXPECT_EQ(dialog.y, -1);
  EXPECT_EQ(dialog.width, layout.width);
  EXPECT_EQ(dialog.height, layout.height);
  // A differing count ends this function, because the loop below indexes both lists by the table's
  // size. The calling test carries on afterwards.
  ASSERT_EQ(dialog.opened.size(), layout.items.size());
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "item " << i);
    const DialogItem& item = dialog.opened[i];
    const LaidItem& laid = layout.items[i];
    EXPECT_EQ(item.Type, laid.type);
    EXPECT_EQ(item.X1, laid.x1);
    EXPECT_EQ(item.Y1, laid.y1);
    EXPECT_EQ(item.X2, laid.x2);
    EXPECT_EQ(item.Y2, laid.y2);
    EXPECT_EQ(item.Focus, laid.focus);
    EXPECT_EQ(item.Flags, laid.flags);
    // No table has a column for this: in every dialog each item is expected to leave it at 0.
    EXPECT_EQ(item.DefaultButton, 0);
    // An item is checked for its history name or for its Selected value, not for both, so a
    // selected value given beside a history name would go unnoticed.
    if (laid.history != nullptr) {
      EXPECT_STREQ(item.History, laid.history);
    } else {
      EXPECT_EQ(item.Selected, laid.selected);
    }
    // The length is bounded by the size of Data, so a text that fills the field without a closing
    // zero is still read within it.
    const std::string data(item.Data, strnlen(item.Data, sizeof item.Data));
    // Two special values are tested before the lookup: kEmptyText expects nothing and kMessageText
    // the caller's message. Any other number is a message id, so neither special value may
    // coincide with a real one.
    const std::string expected = laid.text == kEmptyText     ? std::string()
                                 : laid.text == kMessageText ? message
                                                             : host.Msg(laid.text);
    EXPECT_EQ(data, expected);
  }
}

}  // namespace velqo::testing
