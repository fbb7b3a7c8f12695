// The TAP form through the test host, against a modem and paging terminal
// played on the far end of a pseudo-terminal linked as COM7: the checks, the
// call with its log and boxes, the report of how it ended, each page's
// result, and the outbox that sends a kept page again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/outbox.h"
#include "plugin/open_plugin.h"
#include "settings/settings.h"
#include "support/dialog_layouts.h"
#include "support/outbox_pages.h"
#include "support/plugin_fixture.h"
#include "support/tap_terminal.h"
#include "tap/tap_form.h"

namespace velqo::testing {
namespace {

// The form's COM port field and the played terminal both take this number, so the form dials into
// the pseudo-terminal and not into a port of the machine.
constexpr int kCom = 7;
constexpr int kTapMenuItem = 5;
// Six characters long, which the form accepts; the seven of "seven77" are refused in the field
// checks below.
constexpr char kPassword[] = "s3cret";

// Prefixes of the log lines of one call, by position: 0 for its first step, 1 for a step in
// between, 2 for the hang-up and for each page's result.
const std::string kTree[] = {kLogOpening, kLogInner, kLogClosing};

class TapFormTest : public PluginTest {
 protected:
  TapFormTest() {
    // Waits short enough for a test, long enough for a busy machine: through
    // the stored settings, as a user sets them.
    for (const auto& [name, value] : std::map<std::string, std::string>{{"tap_prompt_interval_ms", "150"},
                                                                         {"tap_answer_wait_ms", "1500"},
                                                                         {"tap_modem_wait_ms", "1500"},
                                                                         {"tap_connect_wait_ms", "1500"}}) {
      // ASSERT macros return from the function and so cannot stand in a constructor; a save that
      // fails is recorded here and the test still runs.
      EXPECT_TRUE(SaveSetting(name, value));
    }
  }

  // Holds just the four fields a call cannot do without; the field checks below empty each of them
  // in turn. Tests add or replace entries to reach the other fields.
  static std::map<int, std::string> Filled(const std::string& ids = "1001", const std::string& message = "Disk full") {
    return {{kTapPagerIds, ids}, {kTapPhone, "5551234"}, {kTapComPort, std::to_string(kCom)}, {kTapMessage, message}};
  }

  // Opens the form from the main menu and closes its dialog with `press`.
  void Open(std::map<int, std::string> texts, int press = kTapSendButton, std::map<int, int> selected = {}) {
    // The answers for the menu and the dialog are queued first, because the form asks for them
    // while OpenFromMenu runs.
    host->AnswerMenu(kTapMenuItem);
    host->AnswerDialog({std::move(texts), std::move(selected), press});
    host->OpenFromMenu();
  }

  // One send from the form against a terminal playing `script`.
  TerminalRecord Send(const TerminalScript& script, std::map<int, std::string> texts = Filled(),
                      std::map<int, int> selected = {}) {
    // The terminal has to be listening on the port before the form opens it. Open comes back when
    // the form is done, and only then does Finish hand over what the terminal received.
    TapTerminal terminal(kCom, script);
    Open(std::move(texts), kTapSendButton, std::move(selected));
    return terminal.Finish();
  }

  // Reads the outbox afresh from the disk, so it shows what the form really stored. Entries that
  // land in `bad` are dropped, so a count of the result does not include them.
  std::vector<StoredEntry> Kept() {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    std::vector<BadEntry> bad;
    return OpenedEntries(outbox, &bad);
  }

  // Result("1001", "accepted") gives the closing prefix and then "Result for 1001: accepted". A
  // page cut in parts carries its part number in the id, as in "1002 2/2".
  std::string Result(const std::string& id, const std::string& outcome) const {
    return kTree[2] + "Result for " + id + ": " + outcome;
  }

  // The texts of the boxes drawn after the last status box of the call.
  std::vector<std::string> BoxesAfterTheHangUp() const {
    std::vector<std::string> after;
    bool hung_up = false;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      // A status box has no flags, and its second text is the step. Checking both keeps an error
      // box or a report from being taken for the hang-up.
      if (box->flags == 0 && box->texts.size() > 1 && box->texts[1] == "Hanging up the modem") {
        hung_up = true;
        // Starts again at every hang-up box, so only what follows the last one is returned. A run
        // with no hang-up gives an empty list, which fails any check that expects boxes.
        after.clear();
      } else if (hung_up && box->texts.size() > 1) {
        after.push_back(box->texts[1]);
      }
    }
    return after;
  }
};

TEST_F(TapFormTest, TheDialogOpensInItsKnownStateAndTheStoredPasswordFillsItsField) {
  host->SetEditor({"Disk full"});
  host->AnswerMenu(kTapMenuItem);
  // No texts and no selections are changed, and -1 closes the dialog the way Esc does, so the
  // recorded items are just what the form itself put there.
  host->AnswerDialog({{}, {}, -1});
  host->OpenFromEditor();
  const auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  ExpectOpenedAsLaidOut(*dialogs[0], TapLayout(), *host, "Disk full");
  // The two calls are the menu and the dialog. A box, a saved screen or any other call to the host
  // after Esc would raise the count.
  EXPECT_EQ(host->calls().size(), 2u);  // closed with Esc: nothing else happens
  EXPECT_FALSE(FileExists(host->LogPath()));

  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, kPassword));
  // Forgets the first opening, so the count of one dialog below belongs to the second alone.
  host->ClearCalls();
  host->AnswerDialog({{}, {}, -1});
  host->OpenFromCommandLine("TAP");
  ASSERT_EQ(host->CallsOf(HostCall::kDialog).size(), 1u);
  // `opened` is a copy of the items taken when the dialog opened. It still shows the password
  // after the form has wiped the shared items, which the next check looks at.
  EXPECT_EQ(std::string(host->CallsOf(HostCall::kDialog)[0]->opened[kTapPassword].Data), kPassword);
  // The password leaves the shared items with the dialog.
  EXPECT_EQ(std::string(DialogItems[kTapPassword].Data), "");
}

TEST_F(TapFormTest, AStoredPasswordThatCannotBeReadIsReportedAndTheFieldOpensEmpty) {
  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, kPassword));
  // Only the data folder moves. The setting stays where it was saved, so the form finds a stored
  // value but can no longer open it.
  const ScopedEnv other_user("XDG_DATA_HOME", user.Make("other-user"));  // another protection key
  host->AnswerDialog({{}, {}, -1});
  host->OpenFromCommandLine("tap");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrTapPassUnreadable)});
  // The unreadable password is only a warning: the dialog still opens, so a page can be sent with
  // a password typed by hand.
  ASSERT_EQ(host->CallsOf(HostCall::kDialog).size(), 1u);
  EXPECT_EQ(std::string(host->CallsOf(HostCall::kDialog)[0]->opened[kTapPassword].Data), "");
}

TEST_F(TapFormTest, EachFieldThatNoCallCanUseIsReportedAndNothingIsDialled) {
  // Each case spoils one field of a form that is otherwise good. "7e1 " fails for the space at its
  // end, not for the small letter, and "seven77" for being one character too long.
  const struct {
    int item;
    const char* text;  // "" empties a required field
    int error;
  } cases[] = {
      {kTapPagerIds, "", MErrNoPagerId},   {kTapPhone, "", MErrNoPhone},
      {kTapComPort, "", MErrNoComPort},    {kTapMessage, "", MErrNoMessage},
      {kTapComPort, "seven", MErrNotANumber}, {kTapTimeout, "1 s", MErrNotANumber},
      {kTapSpeed, "fast", MErrBadLine},    {kTapSpeed, "0", MErrBadLine},
      {kTapFraming, "7X1", MErrBadLine},   {kTapFraming, "7e1 ", MErrBadLine},
      {kTapPassword, "seven77", MErrBadTapPassword}, {kTapPassword, "a b", MErrBadTapPassword},
      {kTapCut, "0", MErrBadCut},
  };
  // One terminal listens through all the cases, so a single byte sent by any of them shows up in
  // the check after the loop.
  TapTerminal terminal(kCom, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "item " << c.item << " \"" << c.text << "\"");
    host->ClearCalls();
    // The log is removed for each case because the check below compares the whole log, not just
    // its last line.
    std::filesystem::remove(host->LogPath());
    std::map<int, std::string> texts = Filled();
    texts[c.item] = c.text;
    Open(texts);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(c.error)});
    // The error is the only line, which shows that the fields are checked before the summary line
    // of the send is written.
    EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->ErrorLogLine(c.error)});  // no summary line
    // A send that goes through saves the screen once, as the next test checks; a refused field
    // stops the form before that.
    EXPECT_EQ(host->Saves(), 0);
  }
  EXPECT_TRUE(terminal.Finish().bytes.empty());
}

TEST_F(TapFormTest, OnePageGoesOutWithTheDefaultsAndIsAccepted) {
  std::map<int, std::string> texts = Filled();
  // 250 differs from the waits the fixture stores, 150 and 1500, so the sleeps of this length
  // counted below can be told from those.
  texts[kTapTimeout] = "250";
  const TerminalRecord record = Send({}, texts);

  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "Disk full"}}));
  EXPECT_EQ(record.commands, (std::vector<std::string>{"ATZ", "ATDP5551234", "ATH0"}));  // pulse dialling
  // One entry that is empty: the logon was made once and carried no password, as none was typed or
  // stored.
  EXPECT_EQ(record.passwords, std::vector<std::string>{""});
  EXPECT_TRUE(record.block_problems.empty());
  // The defaults are written back into the dialog's fields.
  EXPECT_EQ(std::string(DialogItems[kTapInit].Data), "ATZ");
  EXPECT_EQ(std::string(DialogItems[kTapSpeed].Data), "1200");
  EXPECT_EQ(std::string(DialogItems[kTapFraming].Data), "7E1");
  // The value typed by the user stays as it was; only the empty fields above were filled in.
  EXPECT_EQ(std::string(DialogItems[kTapTimeout].Data), "250");

  const std::vector<std::string> log = host->LogTexts();
  // One summary line, seven lines for the steps of the call and one result. A new step in the call
  // shifts the indexes 5, 7 and 8 used below.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0], "[TAP] To: 1001. Message: \"Disk full\" via 5551234");
  EXPECT_EQ(log[1], kTree[0] + "Initializing the modem. Modem response: OK");
  // The text line and the control answer that came after it are joined by " / ", so the log shows
  // both what the terminal said and what decided the page.
  EXPECT_EQ(log[5], kTree[1] + "Page 1 of 1 to 1001, block 1 of 1. Terminal response: 211 Page(s) Sent Successfully / ACK");
  EXPECT_EQ(log[7], kTree[2] + "Hanging up the modem");
  EXPECT_EQ(log[8], Result("1001", "accepted"));
  // The status boxes stay for the Timeout after each step that goes on.
  EXPECT_EQ(std::count(timer.sleeps.begin(), timer.sleeps.end(), 250u), 5);
  EXPECT_TRUE(host->Warnings().empty());
  EXPECT_TRUE(host->Reports().empty());
  // An accepted page leaves nothing behind in the outbox, and neither a warning nor a report box
  // is shown.
  EXPECT_TRUE(Kept().empty());
  EXPECT_EQ(host->Saves(), 1);
  // Must match the saves: a screen saved for the call and not put back would stay over the user's
  // editor.
  EXPECT_EQ(host->Restores(), 1);
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].route, "tap");
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kAccepted);
}

TEST_F(TapFormTest, SeveralIdsAndLongAndCutMessagesArriveWholeInOneCall) {
  // Nearly as long as the message field holds: three blocks for each page.
  std::string long_message;
  // Whole pieces are added until 480 is reached. Ten pieces of 22 characters and twelve of 23 make
  // 496, still within the 511 checked next.
  for (int i = 0; long_message.size() < 480; ++i) long_message += "line " + std::to_string(i) + " of the report; ";
  ASSERT_LE(long_message.size(), 511u);
  // Pulse is the default, so choosing tone means clearing one radio button as well as setting the
  // other.
  TerminalRecord record = Send({}, Filled("1001,1002,1003", long_message), {{kTapPulse, 0}, {kTapTone, 1}});
  EXPECT_EQ(record.commands, (std::vector<std::string>{"ATZ", "ATDT5551234", "ATH0"}));  // one call, by tones
  EXPECT_EQ(record.pages,
            (std::vector<ReceivedPage>{{"1001", long_message}, {"1002", long_message}, {"1003", long_message}}));
  // Three pages of three blocks. The fields of a page take 5 + 496 + 1 = 502 characters, just over
  // the 500 that two blocks of 256 can carry beside their framing.
  EXPECT_EQ(record.blocks.size(), 9u);
  EXPECT_TRUE(record.block_problems.empty());
  std::vector<std::string> log = host->LogTexts();
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{Result("1001", "accepted"), Result("1002", "accepted"),
                                      Result("1003", "accepted")}));

  // Cut into numbered parts, the last part first: every pager gets the
  // first piece to go before any gets the next.
  host->ClearCalls();
  std::map<int, std::string> texts = Filled("1001,1002", "ABCDEFGHIJ");
  // The cut counts characters of the message and not the number put before each part: ten letters
  // give "ABCDEF" and "GHIJ", and "2/2 ABCDEF" is ten characters long again.
  texts[kTapCut] = "6";
  record = Send({}, texts, {{kTapReverse, 1}});
  // The numbers follow the order of sending, not the order in the text: with the last part first,
  // "GHIJ" becomes 1/2.
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "1/2 GHIJ"}, {"1002", "1/2 GHIJ"},
                                                    {"1001", "2/2 ABCDEF"}, {"1002", "2/2 ABCDEF"}}));
  log = host->LogTexts();
  EXPECT_EQ(log.back(), Result("1002 2/2", "accepted"));
}

// Control characters in a field go as SUB pairs: the terminal refuses a raw one.
TEST_F(TapFormTest, ControlCharactersInAMessageArriveWhole) {
  // The message also holds a SUB of its own. It has to be escaped like the others, or the terminal
  // would read it as the start of a pair and lose the character after it.
  const std::string message = std::string("tab\there, bell\a, esc\x1b[2J, ") + '\x1a' + " sub";
  const TerminalRecord record = Send({}, Filled("1001", message));
  // The streamed front() is evaluated only when the check fails, and then the list has at least
  // one entry.
  EXPECT_TRUE(record.block_problems.empty()) << record.block_problems.front();
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", message}}));
}

TEST_F(TapFormTest, TheTerminalsAnswersToBlocksDecideEachPage) {
  // The replies are used up block by block, and after the last one the terminal accepts what it
  // gets. One NAK therefore costs one repeat and no page.
  TerminalScript nak_once;
  nak_once.block_replies = {BlockReply::kNak};
  TerminalScript nak_past_tries;
  // Three NAKs use up the default of three tries for the first block, so page 1001 is given up and
  // the two pages after it meet a terminal that accepts again.
  nak_past_tries.block_replies = {BlockReply::kNak, BlockReply::kNak, BlockReply::kNak};
  TerminalScript one_refused;
  one_refused.invalid_ids = {"1002"};
  const struct {
    const char* what;
    TerminalScript script;
    std::vector<std::string> results;  // 1001, 1002, 1003
    std::vector<std::string> report;   // the lines of the box of pages not delivered
    std::size_t kept;
  } cases[] = {
      {"a NAK, then success", nak_once, {"accepted", "accepted", "accepted"}, {}, 0},
      {"NAK past its tries",
       nak_past_tries,
       {"not sent (page: NAK)", "accepted", "accepted"},
       {host->Msg(MReportHeader) + " 1/3",
        "TAP 1001: " + host->Msg(MOutcomeNotSent) + " (page: NAK), " + host->Msg(MFateQueued), host->Msg(MOkButton)},
       1},
      {"RS for one id of three",
       one_refused,
       {"accepted", "refused for good (page: 507 Invalid Pager ID / RS)", "accepted"},
       {host->Msg(MReportHeader) + " 1/3",
        "TAP 1002: " + host->Msg(MOutcomeRefusedPermanent) + " (page: 507 Invalid Pager ID / RS), " +
            host->Msg(MFateDropped),
        host->Msg(MOkButton)},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->ClearCalls();
    // Pages kept by an earlier case would be counted in this one, so the outbox is emptied before
    // each send.
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/velqo/outbox");
    const TerminalRecord record = Send(c.script, Filled("1001,1002,1003"));
    // The end of transmission is sent even when a page was given up or refused; one lost page does
    // not end the call for the others.
    EXPECT_TRUE(record.end_of_transmission);
    std::vector<std::string> log = host->LogTexts();
    // With the report's line gone, the last three lines are the results of the three pages in both
    // kinds of case.
    if (!c.report.empty()) log.pop_back();  // the report's own line
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{Result("1001", c.results[0]), Result("1002", c.results[1]),
                                        Result("1003", c.results[2])}));
    EXPECT_TRUE(host->Warnings().empty());  // the call itself ended well
    EXPECT_EQ(host->Reports(), c.report.empty() ? std::vector<std::vector<std::string>>{}
                                                : std::vector<std::vector<std::string>>{c.report});
    const std::vector<StoredEntry> kept = Kept();
    // Only the page that was not sent is kept for another try. One refused for good is dropped,
    // because its id would be refused again.
    ASSERT_EQ(kept.size(), c.kept);
    if (!kept.empty()) {
      EXPECT_EQ(kept[0].entry.route, "tap");
      EXPECT_EQ(kept[0].entry.pager_id, "1001");
      EXPECT_EQ(kept[0].entry.values.Get("message"), "Disk full");
    }
  }
}

TEST_F(TapFormTest, EachWayACallEndsEarlyIsReportedAfterTheHangUpAndThePagesWaitInTheOutbox) {
  // Takes a script with its defaults and lets the caller change one thing, so each row below shows
  // only what makes its call fail.
  auto with = [](auto change) {
    TerminalScript script;
    change(script);
    return script;
  };
  // Long enough for two blocks a page: 5 + 400 + 1 = 406 characters of fields against 250 in a
  // block. The hang-up case needs this, as it accepts the first block and breaks off at the
  // second.
  const std::string long_message(400, 'm');
  const struct {
    const char* what;
    TerminalScript script;
    int error;
    const char* why;  // in each page's result
  } cases[] = {
      {"no ID=", with([](TerminalScript& s) { s.prompt_after_crs = 0; }), MErrTapNoPrompt, "no reply to CR"},
      {"a hang-up mid-page", with([](TerminalScript& s) { s.block_replies = {BlockReply::kAck, BlockReply::kHangUp}; }),
       MErrTapHungUp, "page: NO CARRIER"},
      {"ESC EOT", with([](TerminalScript& s) { s.block_replies = {BlockReply::kBye}; }), MErrTapTerminalEnded,
       "page: 505 Abnormal termination / ESC EOT"},
      {"a silent terminal", with([](TerminalScript& s) { s.block_replies = {BlockReply::kSilence}; }),
       MErrTapTerminalSilent, "no reply to page"},
      {"a silent modem", with([](TerminalScript& s) { s.command_answer = ""; }), MErrTapModemSilent,
       "no reply to init"},
      {"BUSY", with([](TerminalScript& s) { s.dial_answer = "BUSY"; }), MErrTapBusy, "dial: BUSY"},
      {"NO CARRIER", with([](TerminalScript& s) { s.dial_answer = "NO CARRIER"; }), MErrTapNoCarrier,
       "dial: NO CARRIER"},
      {"NO ANSWER", with([](TerminalScript& s) { s.dial_answer = "NO ANSWER"; }), MErrTapNoAnswer, "dial: NO ANSWER"},
      {"NO DIALTONE", with([](TerminalScript& s) { s.dial_answer = "NO DIALTONE"; }), MErrTapNoDialtone,
       "dial: NO DIALTONE"},
      {"ERROR to the dial", with([](TerminalScript& s) { s.dial_answer = "ERROR"; }), MErrTapModemError,
       "dial: ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->ClearCalls();
    std::filesystem::remove(host->LogPath());
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/velqo/outbox");
    const TerminalRecord record = Send(c.script, Filled("1001,1002", long_message));
    ASSERT_FALSE(record.commands.empty());
    // The modem is told to hang up however the call ended, even when it answered nothing from the
    // start.
    EXPECT_EQ(record.commands.back(), "ATH0");
    EXPECT_TRUE(record.pages.empty());
    // The modem is hung up before the box says why; the report follows.
    EXPECT_EQ(BoxesAfterTheHangUp(),
              (std::vector<std::string>{host->Msg(c.error), host->Msg(MReportHeader) + " 2/2"}));
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 5u);
    const std::string why = std::string("not sent (") + c.why + ")";
    // The order matters to a reader of the log: the hang-up, why the call ended, each page, then
    // the report. Page 1002 gets the same reason as 1001 although its turn did not come.
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{kTree[2] + "Hanging up the modem", host->ErrorLogLine(c.error),
                                        Result("1001", why), Result("1002", why),
                                        host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 2/2"}));
    // Both pages are kept, the one broken off as well as the one not begun.
    EXPECT_EQ(Kept().size(), 2u);
    EXPECT_EQ(host->OpenScreens(), 0);
  }
}

// A wrong password would be refused at every retry: the pages are refused
// for good, none is kept, and the boxes say where the password is set.
TEST_F(TapFormTest, ALogonTheTerminalRefusesRefusesEveryPageForGoodAndKeepsNone) {
  const struct {
    const char* what;
    bool bye;
    // A NAK lets the form try the logon again, up to three times by default; ESC EOT ends the call
    // at the first try.
    std::size_t tries;
    const char* words;
  } cases[] = {{"NAK to every try", false, 3, "NAK"}, {"ESC EOT", true, 1, "ESC EOT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->ClearCalls();
    std::filesystem::remove(host->LogPath());
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/velqo/outbox");
    TerminalScript script;
    // The form sends an empty password here, since none is typed or stored, and the terminal
    // expects another one.
    script.password = "other";
    script.bye_to_wrong_password = c.bye;
    const TerminalRecord record = Send(script, Filled("1001,1002", "Disk full"));
    EXPECT_TRUE(record.pages.empty());
    EXPECT_EQ(record.passwords.size(), c.tries);
    EXPECT_EQ(record.commands.back(), "ATH0");
    const std::string advice = host->Msg(MDetailTapPassword) + "velqo --configure";
    const std::vector<const HostCall*> boxes = host->CallsOf(HostCall::kMessage);
    ASSERT_GE(boxes.size(), 2u);
    // The last box is the report, so the error box is the one before it. It carries the advice as
    // a line of its own.
    EXPECT_EQ(boxes[boxes.size() - 2]->texts,
              (std::vector<std::string>{host->Msg(MErrorTitle), host->Msg(MErrTapLogonRefused), advice,
                                        host->Msg(MOkButton)}));
    const std::string page = std::string(": ") + host->Msg(MOutcomeRefusedPermanent) + " (logon: " + c.words +
                             "), " + host->Msg(MFateDropped);
    // The advice comes once, after the lines of all the pages, and is not repeated for each.
    EXPECT_EQ(host->Reports(), (std::vector<std::vector<std::string>>{
                                   {host->Msg(MReportHeader) + " 2/2", "TAP 1001" + page, "TAP 1002" + page, advice,
                                    host->Msg(MOkButton)}}));
    const std::string why = std::string("refused for good (logon refused: ") + c.words + ")";
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 3u);
    // The very last line of the log is the report's, so the range stops one short of the end.
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end() - 1), (std::vector<std::string>{
                                                                          Result("1001", why), Result("1002", why)}));
    EXPECT_TRUE(Kept().empty());
  }
}

TEST_F(TapFormTest, EscDuringTheLogonEndsTheCallAndIsNotLogged) {
  // The hook keeps `pressed` in its own capture, which is why the lambda is mutable. Esc goes in
  // once, at the first "Logging on" box, and no second press can disturb the hang-up.
  host->on_call = [this, pressed = false](const HostCall& call) mutable {
    if (!pressed && call.kind == HostCall::kMessage && call.texts.size() > 1 && call.texts[1] == "Logging on") {
      console.PressEsc();
      pressed = true;
    }
  };
  const TerminalRecord record = Send({}, Filled("1001,1002"));
  // The logon under way is finished first and Esc is acted on after it, before any block goes out;
  // the results below say "Esc after logon".
  EXPECT_TRUE(record.blocks.empty());
  EXPECT_EQ(record.commands.back(), "ATH0");
  EXPECT_EQ(BoxesAfterTheHangUp(), (std::vector<std::string>{host->Msg(MErrAborted), host->Msg(MReportHeader) + " 2/2"}));
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_GE(log.size(), 4u);
  // Four lines where a failed call has five: there is no error line between the hang-up and the
  // results, since the user ended the call on purpose.
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{kTree[2] + "Hanging up the modem", Result("1001", "not sent (Esc after logon)"),
                                      Result("1002", "not sent (Esc after logon)"),
                                      host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 2/2"}));
  // Pages stopped by the user wait in the outbox like those stopped by a fault.
  EXPECT_EQ(Kept().size(), 2u);
}

TEST_F(TapFormTest, APortThatCannotBeOpenedOrSetIsReportedAndThePagesWait) {
  // COM8 links to nothing (never a real port of the machine).
  std::filesystem::create_symlink("/nonexistent/tty", DevicesFolder() + "com8");
  std::map<int, std::string> texts = Filled();
  texts[kTapComPort] = "8";
  Open(texts);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrComPort)});
  EXPECT_EQ(host->LogTexts().back(), host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 1/1");
  // Only two lines come before the result, against eight for a page that went through: with no
  // port there are no steps to log.
  EXPECT_EQ(host->LogTexts()[2], Result("1001", "not sent (COM port not opened)"));
  std::filesystem::remove(DevicesFolder() + "com8");

  // A speed the line cannot take.
  host->ClearCalls();
  texts = Filled();
  // A number, so it passes the field check that refuses "fast" and "0". It fails only when the
  // port is given its settings, before a byte is sent.
  texts[kTapSpeed] = "1234";
  const TerminalRecord record = Send({}, texts);
  EXPECT_TRUE(record.bytes.empty());
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrTapLineRefused)});
  EXPECT_NE(std::find(host->LogTexts().begin(), host->LogTexts().end(),
                      Result("1001", "not sent (COM port refused the line settings)")),
            host->LogTexts().end());
  // One page from each half of the test; the outbox is not emptied in between.
  EXPECT_EQ(Kept().size(), 2u);
}

TEST_F(TapFormTest, TheStoredWaitsAndTriesOfACallAreTaken) {
  ASSERT_TRUE(SaveSetting("tap_logon_tries", "2"));
  // Saving takes the value without complaint; it is turned down only when a call reads its
  // settings.
  ASSERT_TRUE(SaveSetting("tap_block_tries", "0"));  // not a number of tries: the default stays
  TerminalScript wrong_password;
  wrong_password.password = "other";
  EXPECT_EQ(Send(wrong_password).passwords.size(), 2u);

  TerminalScript naks;
  naks.block_replies = {BlockReply::kNak, BlockReply::kNak, BlockReply::kNak};
  // The one block is sent three times, which shows the default at work in spite of the stored "0".
  // With one try allowed, further down, the first NAK is already the end.
  EXPECT_EQ(Send(naks).blocks.size(), 3u);
  ASSERT_TRUE(SaveSetting("tap_block_tries", "1"));
  EXPECT_EQ(Send(naks).blocks.size(), 1u);
}

TEST_F(TapFormTest, AListWithoutIdsDialsNothing) {
  TapTerminal terminal(kCom, {});
  // The field is not empty, so the check for a missing id lets it through, yet splitting it gives
  // no id to send to.
  Open(Filled(",,"));
  // The summary line is written before the list turns out to be empty. Nothing follows it, neither
  // an error nor a result.
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{"[TAP] To: ,,. Message: \"Disk full\" via 5551234"});
  EXPECT_EQ(host->Saves(), 0);
  EXPECT_TRUE(terminal.Finish().bytes.empty());
}

TEST_F(TapFormTest, TheOutboxSendsAKeptPageAgainWithItsSealedPassword) {
  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, kPassword));
  TerminalScript naks;
  naks.password = kPassword;
  // The three NAKs use up the tries of page 1001 only; 1002 is then accepted, which is why one
  // page is kept.
  naks.block_replies = {BlockReply::kNak, BlockReply::kNak, BlockReply::kNak};
  Send(naks, Filled("1001,1002"));
  const std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  const std::string file = ReadFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/velqo/outbox/" + kept[0].file);
  // The raw file is searched, so the password would be found in any field it was written to in the
  // clear. The next check makes sure it was stored at all.
  EXPECT_EQ(file.find(kPassword), std::string::npos);
  EXPECT_NE(file.find("sealed.password="), std::string::npos);

  // Another password stored since does not change the page kept.
  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, "other"));
  clock.epoch += 61;
  host->ClearCalls();
  std::filesystem::remove(host->LogPath());
  TerminalScript good;
  good.password = kPassword;
  // The terminal of the first send has finished by now, so the port is free for a second one that
  // knows the old password.
  TapTerminal terminal(kCom, good);
  host->OpenFromCommandLine("outbox --retry");
  const TerminalRecord record = terminal.Finish();
  // The password sealed with the page was used; the one now in the settings would have been
  // recorded as "other".
  EXPECT_EQ(record.passwords, std::vector<std::string>{kPassword});
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "Disk full"}}));
  EXPECT_TRUE(Kept().empty());
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_FALSE(log.empty());
  // The send from the form counts as the first try, so the outbox starts at 2.
  EXPECT_EQ(log.front(), "[OUTBOX] Sending again: TAP 1001, try 2");
  EXPECT_EQ(log.back(), Result("1001", "accepted"));
  EXPECT_EQ(host->ReadLog().find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace velqo::testing
