// The DTMF form through the test host, with a pseudo-terminal as COM5.
#include <termios.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dtmf/keyed_digits.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "support/dialog_layouts.h"
#include "support/plugin_fixture.h"
#include "support/pty_port.h"

namespace velqo::testing {
namespace {

// Scripts a user's answers to the menu and the dialog, lets the form run, and then compares what
// it left behind: the bytes on the line, the log, the message boxes, the screen saves and the
// recorded sleeps. Most form tests go through Run, which sets the answers before it opens the
// form. The modem traffic expected from a finished id is built by Sequence and matched whole
// against pty.Drain(). The last test needs no form and checks the conversion of a typed field to
// dialled digits directly. Dialog answers are keyed by item number, and item 16 is the one that
// sends.
constexpr int kSend = 16;

// A full sequence as it goes out on the line.
std::string Sequence(const std::string& init, const std::string& dial, const std::string& id,
                     const std::string& message) {
  // `dial` carries its own command, such as "ATDP5551234", while `id` and `message` are bare
  // digits that get ATDT here. Each of the two is followed by a dialled #, and ATH0 hangs up last.
  return init + "\r\nATM2\r\n" + dial + ";\r\nATDT" + id + ";\r\nATDT#;\r\nATDT" + message + ";\r\nATDT#;\r\nATH0\r\n";
}

// Each test gets a new fixture, and with it a pseudo-terminal of its own, so bytes from one test
// cannot show up in the Drain() of the next.
class DtmfFormTest : public PluginTest {
 protected:
  DtmfFormTest() { pty.LinkAs(5); }

  // Opens the form from the main menu and closes its dialog with `press`.
  void Run(std::map<int, std::string> texts, int press = kSend, std::map<int, int> selected = {}) {
    // The answers must be in place before OpenFromMenu, because the form asks for them while that
    // call runs.
    host->AnswerMenu(2);
    host->AnswerDialog({std::move(texts), std::move(selected), press});
    host->OpenFromMenu();
  }
  // Items 6 (timeout) and 15 (modem init) are left out, so such a run uses the defaults 1000 and
  // ATZ. With nothing in `selected` the number is dialled with ATDP; the tests that pass {12, 0},
  // {13, 1} get ATDT.
  static std::map<int, std::string> Filled(const std::string& ids = "101") {
    return {{2, ids}, {4, "5551234"}, {8, "5"}, {10, "777"}};
  }

  // The error boxes: the box of pages not delivered is none of them.
  std::vector<const HostCall*> Warnings() const {
    std::vector<const HostCall*> found;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      // The flags must equal FMSG_WARNING exactly, so the status boxes drop out before their texts
      // are looked at. The title then tells an error from other warnings.
      if (box->flags == FMSG_WARNING && box->texts.at(0) == host->Msg(MErrorTitle)) found.push_back(box);
    }
    return found;
  }
  std::string ErrorLine(int msg) const { return host->Msg(MErrorTitle) + ": " + host->Msg(msg); }

  PtyPort pty;
};

TEST_F(DtmfFormTest, TheDialogOpensInItsKnownState) {
  host->SetEditor({"5551234"});
  host->AnswerMenu(2);
  host->AnswerDialog({{}, {}, -1});
  host->OpenFromEditor();
  const auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  // The editor's text is expected in the message field, with the rest of the dialog as the layout
  // describes it.
  ExpectOpenedAsLaidOut(*dialogs[0], DtmfLayout(), *host, "5551234");
  // Closed with Esc: nothing else happens.
  EXPECT_EQ(host->calls().size(), 2u);
  EXPECT_FALSE(FileExists(host->LogPath()));
}

TEST_F(DtmfFormTest, TheVerbOpensTheFormAndALongEditorTextIsCut) {
  host->SetEditor({std::string(600, '7')});
  // No menu answer is given here: the verb leads straight to the form, while the opening from the
  // editor below passes through the menu first.
  host->AnswerDialog({{}, {}, -1});
  host->OpenFromCommandLine("dtmf");  // the editor is only read when opened from it
  host->AnswerMenu(2);
  host->AnswerDialog({{}, {}, -1});
  host->OpenFromEditor();
  const auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0]->help, "DTMF");
  EXPECT_EQ(std::string(dialogs[0]->opened[10].Data), "");
  // Of the 600 digits the first 511 reach the message field; the rest are cut without an error.
  EXPECT_EQ(std::string(dialogs[1]->opened[10].Data), std::string(511, '7'));
}

TEST_F(DtmfFormTest, ADialogClosedOtherThanBySendEndsTheForm) {
  // The fields are all filled in, so only the way the dialog was closed can keep the form from
  // sending.
  for (int press : {-1, 17, 2, 0}) {
    SCOPED_TRACE(press);
    Run(Filled(), press);
  }
  EXPECT_EQ(host->Saves(), 0);
  EXPECT_TRUE(host->CallsOf(HostCall::kMessage).empty());
  EXPECT_FALSE(FileExists(host->LogPath()));
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DtmfFormTest, RequiredFieldsAreCheckedInTheirOrder) {
  // The first empty field in the order pager id, phone, port, message decides the error, and only
  // that one is reported. With just {2, "101"}, {4, "1"} both port and message are missing, and
  // the port is named.
  const struct {
    std::map<int, std::string> texts;
    int error;
  } cases[] = {
      {{}, MErrNoPagerId},
      {{{4, "1"}, {8, "5"}, {10, "7"}}, MErrNoPagerId},
      {{{2, "101"}}, MErrNoPhone},
      {{{2, "101"}, {8, "5"}, {10, "7"}}, MErrNoPhone},
      {{{2, "101"}, {4, "1"}}, MErrNoComPort},
      {{{2, "101"}, {4, "1"}, {10, "7"}}, MErrNoComPort},
      {{{2, "101"}, {4, "1"}, {8, "5"}}, MErrNoMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host->Msg(c.error));
    // The host and the log file outlive a round of the loop, so both are emptied to let the counts
    // below stand for one case.
    host->ClearCalls();
    std::filesystem::remove(host->LogPath());
    Run(c.texts);
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->texts,
              (std::vector<std::string>{host->Msg(MErrorTitle), host->Msg(c.error), host->Msg(MOkButton)}));
    EXPECT_EQ(host->LogTexts(), std::vector<std::string>{ErrorLine(c.error)});  // no summary line
    EXPECT_EQ(host->Saves(), 0);
  }
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DtmfFormTest, BlanksAreNotEmptyAndTheDefaultsAreWrittenBack) {
  // Blank-only required fields pass the checks; the conversion then refuses the blank message.
  Run({{2, " "}, {4, " "}, {8, " "}, {10, " "}});
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0]->texts[1], host->Msg(MErrNotANumber));
  // Items 15 and 6 had no text in the answer, and the dialog's own items hold the defaults after
  // the run.
  EXPECT_EQ(std::string(DialogItems[15].Data), "ATZ");
  EXPECT_EQ(std::string(DialogItems[6].Data), "1000");

  // Typed values stay as they are.
  auto texts = Filled();
  texts[6] = "250";
  texts[15] = "AT&F";
  Run(texts);
  EXPECT_EQ(std::string(DialogItems[15].Data), "AT&F");
  EXPECT_EQ(std::string(DialogItems[6].Data), "250");
  EXPECT_EQ(pty.Drain(), Sequence("AT&F", "ATDP5551234", "101", "777"));
  // One sequence sleeps 13 timeouts in total, here 13 * 250 = 3250 ms. The refused run before it
  // added none, as the sum covers both.
  EXPECT_EQ(timer.TotalSleep(), 13u * 250u);
}

TEST_F(DtmfFormTest, OneSequencePerIdEachBetweenItsOwnScreenSaveAndRestore) {
  Run({{2, "101, 102"}, {4, "0123"}, {8, "5"}, {10, "5551234"}}, kSend, {{12, 0}, {13, 1}});

  // The list was typed as "101, 102": the blank after the comma is not dialled, though the summary
  // line keeps it.
  EXPECT_EQ(pty.Drain(), Sequence("ATZ", "ATDT0123", "101", "5551234") + Sequence("ATZ", "ATDT0123", "102", "5551234"));
  const std::vector<std::string> log = host->LogTexts();
  // One summary line, then for each of the two ids five steps and a result: 1 + 2 * (5 + 1) = 13.
  ASSERT_EQ(log.size(), 13u);
  EXPECT_EQ(log[0], "[DTMF] To: 101, 102. Message: \"5551234\" via 0123");
  EXPECT_EQ(log[1], std::string(kLogOpening) + "Initialazing the modem");
  EXPECT_EQ(log[2], std::string(kLogInner) + "Dialing # 0123");
  EXPECT_EQ(log[3], std::string(kLogInner) + "Sending Pager Id 101");
  EXPECT_EQ(log[6], std::string(kLogClosing) + "Result for 101: sent");
  EXPECT_EQ(log[9], std::string(kLogInner) + "Sending Pager Id 102");
  EXPECT_EQ(log[11], std::string(kLogClosing) + "Hanging up the modem");
  EXPECT_EQ(log[12], std::string(kLogClosing) + "Result for 102: sent");
  // Seven sleeps for each id. At the default timeout they add up to 2 * 13 * 1000 = 26000 ms.
  EXPECT_EQ(timer.sleeps.size(), 14u);
  EXPECT_EQ(timer.TotalSleep(), 26000u);
  EXPECT_EQ(timer.beeps.size(), 2u);

  // Dialog, then for each id: save, five status boxes, restore of that save.
  std::vector<HostCall::Kind> kinds;
  for (const HostCall& call : host->calls()) kinds.push_back(call.kind);
  const std::vector<HostCall::Kind> pass = {HostCall::kSaveScreen, HostCall::kMessage, HostCall::kMessage,
                                            HostCall::kMessage,    HostCall::kMessage, HostCall::kMessage,
                                            HostCall::kRestoreScreen};
  std::vector<HostCall::Kind> expected = {HostCall::kMenu, HostCall::kDialog};
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), pass.begin(), pass.end());
  // Comparing the whole list of calls also proves that the first screen is restored before the
  // second is saved, which counts alone would not show.
  EXPECT_EQ(kinds, expected);
  const auto saves = host->CallsOf(HostCall::kSaveScreen);
  const auto restores = host->CallsOf(HostCall::kRestoreScreen);
  ASSERT_EQ(restores.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(saves[i]->x, 0);
    EXPECT_EQ(saves[i]->y, 0);
    EXPECT_EQ(saves[i]->width, -1);
    EXPECT_EQ(saves[i]->height, -1);
    EXPECT_EQ(restores[i]->handle, saves[i]->handle);
  }
}

TEST_F(DtmfFormTest, EscEndsOnlyTheSequenceThatIsRunning) {
  // Esc at the first step of the second of three ids.
  host->on_call = [this, boxes = 0](const HostCall& call) mutable {
    // Status boxes have no buttons, which keeps error boxes out of the count. A full sequence
    // shows five, so the sixth is the first step of id 102.
    if (call.kind == HostCall::kMessage && call.buttons == 0 && ++boxes == 6) console.PressEsc();
  };
  Run(Filled("101,102,103"));
  // For 102 only the hang-up goes out, not even the init string, and 103 is then dialled in full.
  EXPECT_EQ(pty.Drain(),
            Sequence("ATZ", "ATDP5551234", "101", "777") + "ATH0\r\n" + Sequence("ATZ", "ATDP5551234", "103", "777"));
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0]->texts[1], host->Msg(MErrAborted));
  EXPECT_EQ(host->Saves(), 3);
  EXPECT_EQ(host->Restores(), 3);
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_EQ(log.size(), 1u + 6u + 2u + 6u + 1u);  // each sequence's lines and its result, then the report's
  EXPECT_EQ(log[8], std::string(kLogClosing) + "Result for 102: not sent (stopped by Esc)");
  // The header counts undelivered pages against all pages, here one of three. A page stopped by
  // Esc is reported as queued, unlike one with a bad field, which is dropped.
  EXPECT_EQ(host->Reports(),
            (std::vector<std::vector<std::string>>{{host->Msg(MReportHeader) + " 1/3",
                                                    "DTMF 102: " + host->Msg(MOutcomeNotSent) + " (" +
                                                        host->Msg(MErrAborted) + "), " + host->Msg(MFateQueued),
                                                    host->Msg(MOkButton)}}));
}

TEST_F(DtmfFormTest, AMissingPortIsReportedForEachId) {
  pty.LinkAs(6);  // COM5 is now nothing
  // The dangling link keeps COM5 a name of its own. Without any link the number would stand for
  // the machine's /dev/ttyS4, which a test must not dial on.
  std::filesystem::create_symlink("/nonexistent/tty", DevicesFolder() + "com5");
  Run(Filled("101,102"));
  const auto warnings = Warnings();
  // A port that does not open fails only the current id, so the second id tries again and brings
  // its own box.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1]->texts[1], host->Msg(MErrComPort));
  auto result = [](const std::string& id) {
    return std::string(kLogClosing) + "Result for " + id + ": not sent (COM port not opened)";
  };
  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{"[DTMF] To: 101,102. Message: \"777\" via 5551234",
                                                        ErrorLine(MErrComPort), result("101"),
                                                        ErrorLine(MErrComPort), result("102"),
                                                        host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) +
                                                            " 2/2"}));
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_EQ(host->Reports()[0].size(), 4u);  // the header, both pages, the button
  EXPECT_EQ(host->Saves(), 2);
  EXPECT_EQ(host->Restores(), 2);
  EXPECT_EQ(pty.Drain(), "");
  // This link was made by hand, so it is removed by hand; creating it again while it exists would
  // throw.
  std::filesystem::remove(DevicesFolder() + "com5");
}

TEST_F(DtmfFormTest, AListWithoutIdsDialsNothing) {
  // The commas make the field non-empty, so the check for a missing pager id passes and the
  // summary is logged, but no id comes out of the list.
  Run(Filled(",,"));
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{"[DTMF] To: ,,. Message: \"777\" via 5551234"});
  EXPECT_EQ(host->Saves(), 0);
  EXPECT_TRUE(host->CallsOf(HostCall::kMessage).empty());
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DtmfFormTest, LineBreaksTypedInAnyFieldNeverStartALogLineOfTheirOwn) {
  Run({{2, "101\r\n[SMPP] forged"}, {4, "555\n1234"}, {8, "5"}, {10, "777\r"}});
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_FALSE(log.empty());
  // CR and LF each become one blank, which is why "\r\n" leaves two after 101.
  EXPECT_EQ(log[0], "[DTMF] To: 101  [SMPP] forged. Message: \"777 \" via 555 1234");
  // Every line of the file starts with its time stamp.
  const std::string raw = ReadFile(host->LogPath());
  std::size_t start = 0;
  while (start < raw.size()) {
    // The cast is needed because isdigit is undefined for negative char values.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(raw[start]))) << raw.substr(start, 20);
    const std::size_t end = raw.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

TEST_F(DtmfFormTest, DigitRunsAreDialledAndLoggedAsTyped) {
  Run({{2, " 0042"}, {4, "004412345678901234"}, {8, " 5"}, {10, "$1F"}}, kSend, {{12, 0}, {13, 1}});
  // Leading zeros survive and the 18-digit number is not squeezed into an integer, while $1F is
  // read as hexadecimal and dialled as 31.
  EXPECT_EQ(pty.Drain(), Sequence("ATZ", "ATDT004412345678901234", "0042", "31"));
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_EQ(log.size(), 7u);
  // The summary shows the fields as typed, with the leading blank and the $1F; the step lines
  // below show what is dialled.
  EXPECT_EQ(log[0], "[DTMF] To:  0042. Message: \"$1F\" via 004412345678901234");
  EXPECT_EQ(log[6], std::string(kLogClosing) + "Result for 0042: sent");
  EXPECT_EQ(log[2], std::string(kLogInner) + "Dialing # 004412345678901234");
  EXPECT_EQ(log[3], std::string(kLogInner) + "Sending Pager Id 0042");
  EXPECT_EQ(log[4], std::string(kLogInner) + "Sending Message: 31");
}

TEST_F(DtmfFormTest, AFieldThatIsNoNumberIsReportedAndEndsTheForm) {
  // Each case spoils one field. A blank timeout is not an empty one, so it is refused instead of
  // replaced by the default. In "101 ,102" the blank trails the first id, and only leading blanks
  // are accepted.
  const struct {
    const char* what;
    std::map<int, std::string> texts;
    const char* field;  // as the box names it
  } cases[] = {
      {"message", {{2, "101"}, {4, "5551234"}, {8, "5"}, {10, "call me"}}, "Message"},
      {"timeout", {{2, "101"}, {4, "5551234"}, {6, "1 s"}, {8, "5"}, {10, "777"}}, "Timeout (ms)"},
      {"blank timeout", {{2, "101"}, {4, "5551234"}, {6, " "}, {8, "5"}, {10, "777"}}, "Timeout (ms)"},
      {"COM port", {{2, "101"}, {4, "5551234"}, {8, "COM5"}, {10, "777"}}, "Port"},
      {"phone", {{2, "101"}, {4, "555-1234"}, {8, "5"}, {10, "777"}}, "Phone number"},
      {"pager id with a blank before the comma",
       {{2, "101 ,102"}, {4, "5551234"}, {8, "5"}, {10, "777"}},
       "Pager id(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->ClearCalls();
    std::filesystem::remove(host->LogPath());
    // Taken as a baseline, so the check below counts only this round's save.
    const int saves = host->Saves();
    Run(c.texts);
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->texts, (std::vector<std::string>{host->Msg(MErrorTitle), host->Msg(MErrNotANumber),
                                                            host->Msg(MDetailField) + c.field, host->Msg(MOkButton)}));
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 4u);  // the summary, the error, a result for each id of the list, the report
    EXPECT_EQ(log[1], ErrorLine(MErrNotANumber));
    // Starts after the summary and the error and stops before the report line. For "101 ,102" it
    // covers two results, since the id that was never tried gets one too.
    for (std::size_t i = 2; i + 1 < log.size(); ++i) {
      EXPECT_EQ(log[i].rfind(std::string(kLogClosing) + "Result for ", 0), 0u) << log[i];
      EXPECT_TRUE(log[i].ends_with(": not sent (a field holds no number)")) << log[i];
    }
    EXPECT_EQ(host->Saves(), saves + 1);  // the form ends at the first id
    EXPECT_EQ(host->OpenScreens(), 0);
    // The screen comes back before the report: such a page is not kept.
    ASSERT_GE(host->calls().size(), 2u);
    // The last call is the report box, so the one before it must be the restore.
    EXPECT_EQ(host->calls()[host->calls().size() - 2].kind, HostCall::kRestoreScreen);
    ASSERT_EQ(host->Reports().size(), 1u);
    EXPECT_TRUE(host->Reports()[0][1].ends_with(", " + host->Msg(MFateDropped))) << host->Reports()[0][1];
  }
  EXPECT_EQ(pty.Drain(), "");
}

TEST_F(DtmfFormTest, AnIdThatIsNoNumberEndsTheFormAfterTheIdsBeforeIt) {
  Run(Filled("101,x,103"));
  EXPECT_EQ(pty.Drain(), Sequence("ATZ", "ATDP5551234", "101", "777"));
  ASSERT_EQ(Warnings().size(), 1u);
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_GE(log.size(), 5u);
  // The last five lines without the final one, which is the report. Id 103 is a valid number, yet
  // it is logged as not sent because the bad id before it ended the form.
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end() - 1),
            (std::vector<std::string>{std::string(kLogClosing) + "Result for 101: sent", ErrorLine(MErrNotANumber),
                                      std::string(kLogClosing) + "Result for x: not sent (a field holds no number)",
                                      std::string(kLogClosing) + "Result for 103: not sent (a field holds no number)"}));
  // One save for 101 and one for x; 103 is never started.
  EXPECT_EQ(host->Saves(), 2);
  EXPECT_EQ(host->OpenScreens(), 0);
}

TEST(KeyedDigitsTest, DigitRunsStandAsTypedAndOtherTextMustBeAWholeNumber) {
  // After leading blanks a plain run of digits is kept at any length, zeros included. Other text
  // is read as a signed 32-bit number and written back in decimal, so " -05" gives "-5" and
  // "$FFFFFFFF" gives "-1".
  const struct {
    const char* field;
    const char* keyed;
  } good[] = {
      {"0123", "0123"},     {"  0123", "0123"},  {"12345678901234567890", "12345678901234567890"},
      {"0", "0"},           {"$1F", "31"},        {"$FFFFFFFF", "-1"},
      {"+7", "7"},          {"-5", "-5"},         {" -05", "-5"},
      {"2147483647", "2147483647"},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(KeyedDigits(c.field).has_value());
    EXPECT_EQ(*KeyedDigits(c.field), c.keyed);
  }
  // Trailing blanks, a leading tab, a sign or $ without digits and a value beyond 32 bits all
  // yield no result. The keys * and # are refused as well, although the sequence itself dials #.
  for (const char* bad : {"", " ", "123 ", "1 23", "555-1234", "12a", "+", "-99999999999", "$", "\t5", "*5#"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(KeyedDigits(bad).has_value());
  }
}

}  // namespace
}  // namespace velqo::testing
