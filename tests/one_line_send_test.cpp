// A send in one line from the command line ("snpp -p 1001 Disk full"),
// opened as the host opens it: the same bytes and log lines as the form with
// the same values, to a real loopback server, the project's mail sink, a
// pseudo-terminal modem, a paging terminal behind one and a loopback WCTP
// carrier; the defaults of a fresh form; the values the last send used; the
// stored password; and every way a command line can be wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_line/command_usage.h"
#include "host_interface/host_records.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "log/send_log.h"
#include "plugin/open_plugin.h"
#include "settings/settings.h"
#include "support/fake_dialup.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/pty_port.h"
#include "support/scoped_env.h"
#include "support/script_server.h"
#include "support/smtp_sink.h"
#include "support/tap_terminal.h"
#include "support/wctp_server.h"
#include "support/wctp_structure.h"
#include "tap/tap_dialog.h"
#include "wctp/wctp_dialog.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int kTapCom = 7;
constexpr int kTapMenuItem = 5;

class OneLineSendTest : public PluginTest {
 protected:
  OneLineSendTest() {
    dialer.connections = 1;
    UsePlatform({.remote_access = &dialer, .pinger = &pinger});
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }

  // Opens the plugin from the command line with `text` after the prefix.
  const RunOutput& Command(const std::string& text) {
    host->OpenFromCommandLine(text);
    return LastRunOutput();
  }
  std::string Server() const { return "-s 127.0.0.1 --port " + std::to_string(server.port()) + " --timeout 2000"; }
  // A form send from the main menu: `texts` and `selected` over the dialog as it opens.
  void Form(int menu_item, std::map<int, std::string> texts, std::map<int, int> selected, int send) {
    host->AnswerMenu(menu_item);
    host->AnswerDialog({std::move(texts), std::move(selected), send});
    host->OpenFromMenu();
  }
  // The send log, and then none.
  Lines TakeLog() {
    Lines log = host->LogTexts();
    std::remove(host->LogPath().c_str());
    return log;
  }
  // A send by `command` while a paging terminal plays `script` behind COM7;
  // what the terminal received.
  TerminalRecord Tap(const std::string& command, TerminalScript script = {}) {
    TapTerminal terminal(kTapCom, std::move(script));
    Command(command);
    return terminal.Finish();
  }
  std::vector<const HostCall*> Boxes() const { return host->CallsOf(HostCall::kMessage); }
  bool MenuShown() const { return !host->CallsOf(HostCall::kMenu).empty(); }

  ScriptServer server;
  FakeRemoteAccess dialer;
  FakePinger pinger;
};

TEST_F(OneLineSendTest, AnSnppPageGoesOutAsTheFormSendsTheSameValues) {
  // CP866 "Привет": the message, converted to KOI8-R on the wire.
  const std::string privet = "\x8f\xe0\xa8\xa2\xa5\xe2";
  ASSERT_TRUE(SaveProtectedSetting(kSnppPassValue, "pw 42"));  // the command line's password
  ASSERT_TRUE(SaveProtectedSetting(kSnppLoginPassValue, "Lp9"));  // the login's, in the form's edit as well
  Form(0,
       {{2, "101, 102"}, {4, "127.0.0.1"}, {6, std::to_string(server.port())}, {8, "0512251200"}, {10, "2"},
        {12, "2"}, {14, "Meeting now"}, {16, "2000"}, {20, "pw 42"}, {22, "555"}, {24, "Pre"}, {26, "Sig"},
        {28, privet + " room 4"}, {41, "alice"}},
       {{30, 0}, {31, 0}, {32, 0}, {34, 0}, {35, 1}}, 38);
  ASSERT_TRUE(server.WaitForClosed(2));
  const Lines form_log = TakeLog();
  host->ClearCalls();
  const int saves = host->Saves();

  const RunOutput& output = Command("snpp --to '101, 102' " + Server() +
                                    " --hold 0512251200 --repeats 2 --coverage 2 --subject \"Meeting now\""
                                    " --caller-id 555 --login alice --preamble Pre --sign Sig --code-page koi8 " +
                                    privet + " room 4");
  ASSERT_TRUE(server.WaitForClosed(4));
  EXPECT_EQ(server.Connections(), 4);
  for (int i : {2, 3}) EXPECT_EQ(server.Received(i), server.Received(i - 2)) << i;
  EXPECT_EQ(server.Received(2),
            "LOGI alice Lp9\r\nPAGE 101 pw 42\r\nPAGE  102 pw 42\r\nHOLD 0512251200\r\nCOVER 2\r\nSUBJ Meeting now\r\nCALLERID 555\r\n"
            "MESS Pre \xf0\xd2\xc9\xd7\xc5\xd4 room 4 Sig\r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(TakeLog(), form_log);
  ASSERT_EQ(output.pages.size(), 4u);
  EXPECT_EQ(output.end, RunEnd::kDone);
  // No form, no menu afterwards; the status boxes between one save and its restore.
  EXPECT_TRUE(host->CallsOf(HostCall::kDialog).empty());
  EXPECT_FALSE(MenuShown());
  EXPECT_EQ(host->Saves(), saves + 1);
  EXPECT_EQ(host->OpenScreens(), 0);
}

// The Message-ID line of a stored mail, and the mail without it.
std::string MessageIdOf(const std::string& data) {
  const std::size_t at = data.find("\r\nMessage-ID: ");
  return at == std::string::npos ? "" : data.substr(at + 2, data.find("\r\n", at + 2) - at - 2);
}
std::string WithoutMessageId(std::string data) {
  const std::string line = MessageIdOf(data);
  if (!line.empty()) data.erase(data.find(line), line.size() + 2);
  return data;
}

TEST_F(OneLineSendTest, AMailGoesOutAsTheFormSendsTheSameValues) {
  SmtpSink sink;
  const std::string values = " -s 127.0.0.1 --port " + std::to_string(sink.port()) + " --timeout 5000";
  Form(1,
       {{2, "555,556"}, {4, "127.0.0.1"}, {6, std::to_string(sink.port())}, {8, "1200"}, {10, "5000"}, {12, "6"},
        {14, "Pre"}, {16, "Sig"}, {22, "disk is full now"}, {35, "gate.example"}, {37, "me@example.org"}},
       {{18, 0}, {20, 1}, {24, 0}, {25, 1}, {26, 0}, {28, 0}, {30, 1}}, 32);
  const Lines form_log = TakeLog();
  const std::vector<StoredMail> form_mail = sink.Messages();
  ASSERT_EQ(form_mail.size(), 6u);
  host->ClearCalls();

  Command("smtp -p 555,556" + values + " -g gate.example -f me@example.org --mode 3 --hold 1200 --cut 6"
          " --last-first --preamble Pre --sign Sig --code-page none disk is full now");
  const std::vector<StoredMail> mail = sink.Messages();
  ASSERT_EQ(mail.size(), 12u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mail[i + 6].mail_from, form_mail[i].mail_from);
    EXPECT_EQ(mail[i + 6].recipients, form_mail[i].recipients);
    // Each mail an id of its own; the rest alike.
    EXPECT_NE(MessageIdOf(mail[i + 6].data), MessageIdOf(form_mail[i].data));
    EXPECT_EQ(WithoutMessageId(mail[i + 6].data), WithoutMessageId(form_mail[i].data));
  }
  EXPECT_EQ(mail[6].recipients, Lines{"555@gate.example"});
  EXPECT_NE(mail[6].data.find("time = 1200\r\ntext = Pre 1/3  now Sig\r\n"), std::string::npos) << mail[6].data;
  EXPECT_EQ(TakeLog(), form_log);
  EXPECT_FALSE(MenuShown());
}

TEST_F(OneLineSendTest, AModemPageGoesOutAsTheFormDialsTheSameValues) {
  PtyPort pty;
  pty.LinkAs(6);
  Form(2, {{2, "101,102"}, {4, "5551234"}, {6, "5"}, {8, "6"}, {10, "42"}, {15, "ATZ E0"}}, {{12, 0}, {13, 1}}, 16);
  const std::string form_line = pty.Drain();
  const Lines form_log = TakeLog();
  ASSERT_FALSE(form_line.empty());
  host->ClearCalls();

  Command("dtmf -p 101,102 --phone 5551234 --timeout 5 --com 6 --tone --init 'ATZ E0' 42");
  EXPECT_EQ(pty.Drain(), form_line);
  EXPECT_EQ(TakeLog(), form_log);
  EXPECT_FALSE(MenuShown());
}

TEST_F(OneLineSendTest, ATapPageGoesOutAsTheFormCallsWithTheSameValues) {
  // CP866 "Привет": written in Latin letters on the line.
  const std::string privet = "\x8f\xe0\xa8\xa2\xa5\xe2";
  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, "s3cret"));  // in the form's field as it opens
  TerminalScript script;
  script.password = "s3cret";
  TerminalRecord form;
  {
    TapTerminal terminal(kTapCom, script);
    Form(kTapMenuItem,
         {{kTapPagerIds, "101, 102"}, {kTapPhone, "5551234"}, {kTapTimeout, "5"}, {kTapComPort, "7"},
          {kTapMessage, privet + " room 4"}, {kTapInit, "ATZ E0"}, {kTapSpeed, "2400"}, {kTapFraming, "8N1"},
          {kTapCut, "6"}},
         {{kTapPulse, 0}, {kTapTone, 1}, {kTapReverse, 1}}, kTapSendButton);
    form = terminal.Finish();
  }
  const Lines form_log = TakeLog();
  ASSERT_EQ(form.pages.size(), 6u);
  EXPECT_EQ(form.pages[0], (ReceivedPage{"101", "1/3 4"}));
  EXPECT_EQ(form.pages[5], (ReceivedPage{" 102", "3/3 Privet"}));  // the blank stays, as the form keeps it
  EXPECT_EQ(form.passwords, Lines{"s3cret"});
  host->ClearCalls();
  const int saves = host->Saves();

  const TerminalRecord line = Tap("tap -p '101, 102' --phone 5551234 --timeout 5 --com 7 --tone --init 'ATZ E0' "
                                  "--speed 2400 --framing 8N1 --cut 6 --last-first " + privet + " room 4",
                                  script);
  const RunOutput* output = &LastRunOutput();
  EXPECT_EQ(line.bytes, form.bytes);
  EXPECT_EQ(line.blocks, form.blocks);
  EXPECT_EQ(line.pages, form.pages);
  EXPECT_TRUE(line.block_problems.empty());
  EXPECT_EQ(TakeLog(), form_log);
  EXPECT_EQ(output->end, RunEnd::kDone);
  ASSERT_EQ(output->pages.size(), 6u);
  EXPECT_EQ(output->pages[5].verdict.outcome, Outcome::kAccepted);
  EXPECT_TRUE(host->CallsOf(HostCall::kDialog).empty());
  EXPECT_FALSE(MenuShown());
  EXPECT_EQ(host->Saves(), saves + 1);  // one call, between one save and its restore
  EXPECT_EQ(host->OpenScreens(), 0);
  EXPECT_EQ(host->ReadLog().find("s3cret"), std::string::npos);

  // A call that ends early: the same report, results and outbox as the form.
  TerminalScript busy;
  busy.dial_answer = "BUSY";
  host->ClearCalls();
  EXPECT_TRUE(Tap("tap -p 101,102 --phone 5551234 --com 7 --timeout 5 x", busy).pages.empty());
  EXPECT_EQ(LastRunOutput().end, RunEnd::kDone);
  ASSERT_EQ(LastRunOutput().pages.size(), 2u);
  EXPECT_EQ(LastRunOutput().pages[1].verdict.outcome, Outcome::kNotSent);
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrTapBusy)});
  EXPECT_EQ(host->Reports().size(), 1u);
  EXPECT_EQ(TakeLog().back(), host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 2/2");
}

TEST_F(OneLineSendTest, WhatIsNotGivenIsAsInAFreshFormWithItsCheckBoxesOff) {
  // Someone once typed a subject and a port into the dialog, with every check box on.
  Form(0, {{2, "7"}, {4, "127.0.0.1"}, {6, std::to_string(server.port())}, {14, "Old subject"}, {16, "2000"},
           {28, "first"}},
       {}, 38);
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(pinger.hosts.size(), 1u);
  EXPECT_EQ(LoadSetting("last_snpp_server"), "127.0.0.1");
  TakeLog();
  timer.sleeps.clear();
  const int counts = dialer.counts;
  // A fresh form's values: port 444, timeout 1000, no subject, the first code
  // page, no ping; the server is the one the last send used.
  ScriptServer other;
  other.Otherwise(Reply::Text("250 OK\r\n"));
  const RunOutput& output = Command("snpp -p 8 --port " + std::to_string(other.port()) + " \x80\xa0 too");
  ASSERT_TRUE(other.WaitForClosed(1));
  EXPECT_EQ(other.Received(), "PAGE 8\r\nMESS  \xc0\xe0 too \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(pinger.hosts.size(), 1u);  // no ping this time
  EXPECT_EQ(dialer.counts, counts);  // no dial-up either
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>(2 + 4, 1000));  // after the connect, the greeting and each reply
  EXPECT_EQ(output.pages.size(), 1u);
  EXPECT_EQ(TakeLog()[0], "[SMPP] To: 8. Message: \" \x80\xa0 too\" via 127.0.0.1");
}

// The pauses of each route's send in one line, in a run that draws boxes and
// in one that nobody watches: the status pauses (of a Timeout no other wait
// of the routes uses) go, the modem's timing of a DTMF call stays.
TEST_F(OneLineSendTest, ARunThatNobodyWatchesTakesNoStatusPauseButDtmfKeepsItsTiming) {
  constexpr uint32_t kPause = 777;
  SmtpSink sink;
  PtyPort pty;
  pty.LinkAs(6);
  const std::string pause = " --timeout " + std::to_string(kPause) + " ";
  const struct {
    const char* route;
    std::string command;
    bool keeps_pauses;
  } cases[] = {
      {"SNPP", "snpp -p 1,2 -s 127.0.0.1 --port " + std::to_string(server.port()) + pause + "hi", false},
      {"SMTP", "smtp -p 1 -s 127.0.0.1 --port " + std::to_string(sink.port()) + " -g g.example -f a@b.example" +
                   pause + "hi",
       false},
      {"TAP", "tap -p 1 --phone 555 --com 7" + pause + "hi", false},
      {"DTMF", "dtmf -p 1 --phone 555 --com 6" + pause + "42", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    std::vector<uint32_t> sleeps[2];
    for (RunKind kind : {RunKind::kAnswers, RunKind::kUnattended}) {
      SetRunKind(kind);
      timer.sleeps.clear();
      if (std::string(c.route) == "TAP") {
        Tap(c.command);
      } else {
        Command(c.command);
      }
      pty.Drain();
      ASSERT_FALSE(LastRunOutput().pages.empty());
      EXPECT_TRUE(Delivered(LastRunOutput().pages.back().verdict.outcome));
      sleeps[kind == RunKind::kUnattended] = timer.sleeps;
    }
    EXPECT_NE(std::count(sleeps[0].begin(), sleeps[0].end(), kPause), 0);
    if (c.keeps_pauses) {
      EXPECT_EQ(sleeps[1], sleeps[0]);
    } else {
      std::vector<uint32_t> without = sleeps[0];
      std::erase(without, kPause);
      EXPECT_EQ(sleeps[1], without);
    }
  }
}

// A server that takes its time: a run that nobody watches waits for it
// (60 s, or --wait), whatever the Timeout; --wait in a run that draws boxes
// is the wait too, and a reply later than the wait leaves the page unknown.
TEST_F(OneLineSendTest, TheReplyWaitIsItsOwnAndASlowerReplyIsNotTaken) {
  ScriptServer slow;
  slow.On("SEND", Reply::Late(600, "250 Message sent\r\n"));
  slow.On("QUIT", Reply::Final("221 Bye\r\n"));
  slow.Otherwise(Reply::Text("250 OK\r\n"));
  const std::string to = "snpp -p 1 -s 127.0.0.1 --port " + std::to_string(slow.port()) + " ";
  const struct {
    const char* name;
    RunKind kind;
    std::string options;
    Outcome outcome;
  } cases[] = {
      {"unattended, the Timeout no wait at all", RunKind::kUnattended, "--timeout 0", Outcome::kAccepted},
      {"unattended, a Timeout shorter than the reply", RunKind::kUnattended, "--timeout 100", Outcome::kAccepted},
      {"boxes drawn, the Timeout is the wait", RunKind::kAnswers, "--timeout 100", Outcome::kUnknown},
      {"boxes drawn, --wait is the wait", RunKind::kAnswers, "--timeout 100 --wait 5", Outcome::kAccepted},
  };
  int connections = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetRunKind(c.kind);
    const RunOutput& output = Command(to + c.options + " hi");
    ASSERT_TRUE(slow.WaitForClosed(++connections));
    ASSERT_EQ(output.pages.size(), 1u);
    EXPECT_EQ(output.pages[0].verdict.outcome, c.outcome);
  }
}

TEST_F(OneLineSendTest, TheServerGatewaySenderPortAndPhoneAreTheOnesLastUsed) {
  // Nothing used yet: the checks of the form refuse what a page cannot go without.
  const struct {
    const char* command;
    int error;
  } missing[] = {{"snpp -p 1 Disk full", MErrNoSnppServer},
                 {"smtp -p 1 Disk full", MErrNoSmtpServer},
                 {"smtp -p 1 -s 127.0.0.1 Disk full", MErrNoGateway},
                 {"smtp -p 1 -s 127.0.0.1 -g gw Disk full", MErrNoSender},
                 {"dtmf -p 1 42", MErrNoPhone},
                 {"dtmf -p 1 --phone 555 42", MErrNoComPort},
                 {"tap -p 1 Disk full", MErrNoPhone},
                 {"tap -p 1 --phone 555 Disk full", MErrNoComPort},
                 // What the form's own checks refuse, with a port and a phone given.
                 {"tap -p 1 --phone 555 --com 7 --framing 7X1 x", MErrBadLine},
                 {"tap -p 1 --phone 555 --com 7 --framing '7E1 ' x", MErrBadLine},
                 {"tap -p 1 --phone 555 --com 7 --speed 0 x", MErrBadLine},
                 {"tap -p 1 --phone 555 --com 7 --cut 0 x", MErrBadCut},
                 {"snpp -s 127.0.0.1 Disk full", MErrNoPagerId},
                 {"snpp -p 1 -s 127.0.0.1", MErrNoMessage},
                 {"snpp -p 1 -s 127.0.0.1 --cut 0 x", MErrBadCut},
                 {"snpp -p 1 -s 127.0.0.1 --login 'al ice' x", MErrLoginBlank},
                 {"snpp -p 1 -s 127.0.0.1 --login 'al\tice' x", MErrLoginBlank},
                 {"wctp -p 1 Disk full", MErrNoWctpUrl},
                 {"wctp -p 1 -u https://127.0.0.1/ok Disk full", MErrNoWctpSender},
                 {"wctp -p 1 -u ftp://127.0.0.1/ok -f noc Disk full", MErrWctpBadUrl},
                 {"wctp -p 1 --url 127.0.0.1/ok --from noc Disk full", MErrWctpBadUrl},
                 {"wctp -p 1 -u https://127.0.0.1/ok -f noc --cut 0 x", MErrBadCut}};
  TapTerminal terminal(kTapCom, {});
  for (const auto& c : missing) {
    SCOPED_TRACE(c.command);
    host->ClearCalls();
    EXPECT_EQ(Command(c.command).end, RunEnd::kRefused);
    EXPECT_EQ(host->Warnings(), Lines{host->Msg(c.error)});
    EXPECT_EQ(TakeLog(), Lines{host->ErrorLogLine(c.error)});
    EXPECT_FALSE(MenuShown());
  }
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(terminal.Finish().bytes.empty());
  for (const char* name : {"last_snpp_server", "last_smtp_server", "last_smtp_gateway", "last_smtp_sender",
                           "last_dtmf_phone", "last_dtmf_com_port", "last_tap_phone", "last_tap_com_port",
                           "last_wctp_url", "last_wctp_sender"}) {
    EXPECT_EQ(LoadSetting(name), "") << name;  // a refused send uses nothing
  }

  // A send from the form leaves its mail server, gateway and sender for the next.
  SmtpSink sink;
  Form(1, {{2, "5"}, {4, "127.0.0.1"}, {6, std::to_string(sink.port())}, {10, "5000"}, {22, "one"},
           {35, "pager@gw.example"}, {37, "ops@example.org"}},
       {{24, 0}, {26, 0}}, 32);
  Command("smtp -p 6 --port " + std::to_string(sink.port()) + " --timeout 5000 two");
  const std::vector<StoredMail> mail = sink.Messages();
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(mail[1].mail_from, "ops@example.org");
  EXPECT_EQ(mail[1].recipients, Lines{"pager@gw.example"});
  // Given ones win, and are the ones kept.
  Command("smtp -p 7 --port " + std::to_string(sink.port()) + " --timeout 5000 -f me@example.org three");
  EXPECT_EQ(sink.Messages().at(2).mail_from, "me@example.org");
  EXPECT_EQ(LoadSetting("last_smtp_sender"), "me@example.org");

  PtyPort pty;
  pty.LinkAs(4);
  Command("dtmf -p 1 --phone 0123 --com 4 --timeout 1 42");
  const std::string first = pty.Drain();
  EXPECT_NE(first.find("ATDP0123;\r\n"), std::string::npos);  // pulse dialling, as a fresh form
  Command("dtmf -p 1 --timeout 1 42");
  EXPECT_EQ(pty.Drain(), first);

  // A TAP send from the form leaves its port and phone for the next, which
  // is a fresh form's call otherwise: pulse dialling, ATZ, 7E1 at 1200.
  {
    TapTerminal terminal(kTapCom, {});
    Form(kTapMenuItem, {{kTapPagerIds, "5"}, {kTapPhone, "0456"}, {kTapComPort, "7"}, {kTapMessage, "one"}},
         {{kTapPulse, 0}, {kTapTone, 1}}, kTapSendButton);
    EXPECT_EQ(terminal.Finish().commands, (Lines{"ATZ", "ATDT0456", "ATH0"}));
  }
  EXPECT_EQ(LoadSetting("last_tap_com_port"), "7");
  // The message "-" is the editor's text, as in the other routes.
  host->SetEditor({"Server ", "down"});
  TerminalRecord record = Tap("tap -p 6 -");
  EXPECT_EQ(record.commands, (Lines{"ATZ", "ATDP0456", "ATH0"}));
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"6", "Server down"}}));
  EXPECT_EQ(record.passwords, Lines{""});  // none stored, none sent
  // Given ones win and are kept; the DTMF route's stay its own.
  host->SetEditor({});
  TerminalRecord other;
  {
    TapTerminal elsewhere(kTapCom + 1, {});
    record = Tap("tap -p 7 --phone 0789 --com 8 three");
    other = elsewhere.Finish();
  }
  EXPECT_TRUE(record.bytes.empty());
  EXPECT_EQ(other.pages, (std::vector<ReceivedPage>{{"7", "three"}}));
  EXPECT_EQ(LoadSetting("last_tap_phone"), "0789");
  EXPECT_EQ(LoadSetting("last_tap_com_port"), "8");
  EXPECT_EQ(LoadSetting("last_dtmf_phone"), "0123");
}

TEST_F(OneLineSendTest, TlsFromTheFirstByteGoesToPort465WhenNoPortIsGiven) {
  FakeNetwork network;
  network.script.connect_fails = true;  // the port it went to is all that counts
  UsePlatform({.remote_access = &dialer, .pinger = &pinger, .network = &network});
  const std::string mail = "smtp -p 555 -s mail.example -g gate.example -f ops@example.org ";
  const struct {
    const char* stored;  // smtp_tls
    std::string options;
    int port;
  } cases[] = {
      {"offered", "--tls implicit", 465}, {"offered", "--tls implicit --port 2525", 2525},
      {"implicit", "", 465},              {"implicit", "--tls required", 25},
      {"never", "", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " " + c.options);
    ASSERT_TRUE(SaveSetting(kSmtpTlsValue, c.stored));
    Command(mail + c.options + " hi");
    EXPECT_EQ(network.script.port, c.port);
  }
}

TEST_F(OneLineSendTest, ThePasswordsAreTheStoredOnesAndNeverOptions) {
  const std::string page = "snpp -p 101 " + Server() + " hi";
  const std::string login = "snpp -p 101 --login bob " + Server() + " hi";
  Command(page);  // none stored: none sent
  Command(login);
  ASSERT_TRUE(SaveProtectedSetting(kSnppPassValue, "secret-pw"));
  ASSERT_TRUE(SaveProtectedSetting(kSnppLoginPassValue, "login-pw"));
  Command(page);  // no login: its password stays unused
  Command(login);
  ASSERT_TRUE(server.WaitForClosed(4));
  EXPECT_EQ(server.Received(0).substr(0, 10), "PAGE 101\r\n");
  EXPECT_EQ(server.Received(1).substr(0, 20), "LOGI bob\r\nPAGE 101\r\n");
  EXPECT_EQ(server.Received(2).substr(0, 20), "PAGE 101 secret-pw\r\n");
  EXPECT_EQ(server.Received(3).substr(0, 39), "LOGI bob login-pw\r\nPAGE 101 secret-pw\r\n");
  for (const char* secret : {"secret-pw", "login-pw"}) EXPECT_EQ(host->ReadLog().find(secret), std::string::npos);
  // There is no option for them.
  for (const char* option : {"--password", "--login-password"}) {
    EXPECT_EQ(Command("snpp -p 101 " + std::string(option) + " x " + Server() + " hi").end, RunEnd::kRefused);
  }

  // One that cannot be read stops a send that would use it, with its report.
  const std::vector<uint8_t> damaged = {1, 2, 3};
  auto key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite);
  ASSERT_TRUE(key->SetValue(kSnppLoginPassValue, platform::kRegBinary, damaged.data(), 3));
  host->ClearCalls();
  EXPECT_EQ(Command(login).end, RunEnd::kNotSent);
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrLoginPassUnreadable)});
  EXPECT_EQ(Command(page).end, RunEnd::kDone);
  ASSERT_TRUE(key->SetValue(kSnppPassValue, platform::kRegBinary, damaged.data(), 3));
  host->ClearCalls();
  EXPECT_EQ(Command(page).end, RunEnd::kNotSent);
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrSnppPassUnreadable)});
  EXPECT_EQ(server.Connections(), 5);
}

TEST_F(OneLineSendTest, TheTapPasswordIsTheStoredOneAndNeverAnOption) {
  const std::string page = "tap -p 101 --phone 555 --com 7 hi";
  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, "tp6ok"));
  TerminalScript script;
  script.password = "tp6ok";
  TerminalRecord record = Tap(page, script);
  EXPECT_EQ(record.passwords, Lines{"tp6ok"});
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"101", "hi"}}));
  EXPECT_EQ(host->ReadLog().find("tp6ok"), std::string::npos);
  // There is no option for it.
  host->ClearCalls();
  record = Tap("tap -p 101 --phone 555 --com 7 --password tp6ok hi", script);
  EXPECT_TRUE(record.bytes.empty());
  EXPECT_EQ(LastRunOutput().end, RunEnd::kRefused);
  // One the form would refuse is refused here too, before the call.
  ASSERT_TRUE(SaveProtectedSetting(kTapPassValue, "seven77"));
  host->ClearCalls();
  EXPECT_TRUE(Tap(page).bytes.empty());
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrBadTapPassword)});
  // One that cannot be read stops the send, with its report.
  const std::vector<uint8_t> damaged = {1, 2, 3};
  auto key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite);
  ASSERT_TRUE(key->SetValue(kTapPassValue, platform::kRegBinary, damaged.data(), 3));
  host->ClearCalls();
  EXPECT_TRUE(Tap(page).bytes.empty());
  EXPECT_EQ(LastRunOutput().end, RunEnd::kNotSent);
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrTapPassUnreadable)});
}

TEST_F(OneLineSendTest, QuotesBlanksCommasDashesAndLineBreaksInValues) {
  const struct {
    const char* name;
    std::string words;
    std::string sent;
  } cases[] = {
      {"blanks and quotes inside a quoted value", "--subject \"say \\\"hi\\\" to 'all'\" x",
       "PAGE 1\r\nSUBJ say \"hi\" to 'all'\r\nMESS  x \r\n"},
      {"commas and blanks in the ids", "-p ',1, 2,,' x", "PAGE 1\r\nPAGE  2\r\nMESS  x \r\n"},
      {"words of the message joined by one blank", "Disk    full  now", "PAGE 1\r\nMESS  Disk full now \r\n"},
      {"a quoted message keeps its blanks", "'Disk    full'", "PAGE 1\r\nMESS  Disk    full \r\n"},
      {"a message that starts with a dash, after --", "-- -5 degrees --ping", "PAGE 1\r\nMESS  -5 degrees --ping \r\n"},
      {"a dash alone after -- is the dash", "-- -", "PAGE 1\r\nMESS  - \r\n"},
      {"line breaks become blanks", "--subject 'a\r\nb' 'two\nlines'", "PAGE 1\r\nSUBJ a  b\r\nMESS  two lines \r\n"},
      {"a value that starts with a dash", "--coverage -7 x", "PAGE 1\r\nCOVER -7\r\nMESS  x \r\n"},
      {"an attached short value and an = value", "-p2 --subject=--ping x", "PAGE 2\r\nSUBJ --ping\r\nMESS  x \r\n"},
      {"a Windows path", "C:\\temp\\x.log", "PAGE 1\r\nMESS  C:\\temp\\x.log \r\n"},
  };
  int connection = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ids = c.words.rfind("-p", 0) == 0 ? "" : "-p 1 ";
    const RunOutput& output = Command("snpp " + Server() + " --code-page none " + ids + c.words);
    EXPECT_EQ(output.end, RunEnd::kDone);
    ASSERT_TRUE(server.WaitForClosed(connection + 1));
    EXPECT_EQ(server.Received(connection++), c.sent + "SEND\r\nQUIT\r\n");
  }
  EXPECT_TRUE(host->Warnings().empty());
}

TEST_F(OneLineSendTest, TheMessageDashIsTheEditorsTextCutAsTheFormCutsIt) {
  host->SetEditor({"Server ", "down"});
  Command("snpp -p 1 " + Server() + " --code-page none -");
  host->SetEditor({std::string(600, 'x')});
  Command("snpp -p 1 " + Server() + " --code-page none -");
  ASSERT_TRUE(server.WaitForClosed(2));
  EXPECT_EQ(server.Received(0), "PAGE 1\r\nMESS  Server down \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(server.Received(1), "PAGE 1\r\nMESS  " + std::string(511, 'x') + " \r\nSEND\r\nQUIT\r\n");
  // With no editor there is no text: the form's check says so.
  host->SetEditor({});
  EXPECT_EQ(Command("snpp -p 1 " + Server() + " -").end, RunEnd::kRefused);
  EXPECT_EQ(host->Warnings().back(), host->Msg(MErrNoMessage));
}

TEST_F(OneLineSendTest, EveryWrongCommandLineGetsItsErrorAndTheUsageAndSendsNothing) {
  const std::string too_long(512, 'y');
  const struct {
    std::string command;
    std::string error;  // the box's first line
    std::string usage;  // how its usage starts
  } cases[] = {
      {"snpp -p 1 --bogus x", host->Msg(MCmdUnknownOption) + " --bogus", "pager:snpp "},
      {"snpp -p 1 -5 degrees", host->Msg(MCmdUnknownOption) + " -5", "pager:snpp "},
      {"snpp -p", host->Msg(MCmdNoValue) + " -p", "pager:snpp "},
      {"snpp -p 1 --port", host->Msg(MCmdNoValue) + " --port", "pager:snpp "},
      {"snpp -p 1 --subject --port 5 x", host->Msg(MCmdNoValue) + " --subject", "pager:snpp "},
      {"snpp -p 1 --port 44x x", host->Msg(MCmdNotANumber) + " --port 44x", "pager:snpp "},
      {"snpp -p 1 --cut ten x", host->Msg(MCmdNotANumber) + " --cut ten", "pager:snpp "},
      {"snpp -p 1 --wait 0 x", host->Msg(MCmdOutOfRange) + " --wait 0 (1..3600)", "pager:snpp "},
      {"snpp -p 1 --wait x x", host->Msg(MCmdNotANumber) + " --wait x", "pager:snpp "},
      {"smtp -p 1 --wait=3601 x", host->Msg(MCmdOutOfRange) + " --wait 3601 (1..3600)", "pager:smtp "},
      {"snpp -p 1 --port 99999 x", host->Msg(MCmdOutOfRange) + " --port 99999 (1..65535)", "pager:snpp "},
      {"smtp -p 1 --port 0 x", host->Msg(MCmdOutOfRange) + " --port 0 (1..65535)", "pager:smtp "},
      {"snpp -p 1 --queue=yes x", host->Msg(MCmdValueGiven) + " --queue yes", "pager:snpp "},
      {"wctp -p 1 --wait 5 x", host->Msg(MCmdUnknownOption) + " --wait", "pager:wctp "},
      {"snpp -p 1 --code-page utf8 x", host->Msg(MCmdNotAChoice) + " --code-page utf8", "pager:snpp "},
      {"smtp -p 1 --mode 4 x", host->Msg(MCmdNotAChoice) + " --mode 4", "pager:smtp "},
      {"snpp -p 1 --ping=yes x", host->Msg(MCmdValueGiven) + " --ping yes", "pager:snpp "},
      {"snpp -p 1 -p 2 x", host->Msg(MCmdTwice) + " -p", "pager:snpp "},
      {"dtmf -p 1 --pulse --tone 5", host->Msg(MCmdTwice) + " --tone", "pager:dtmf "},
      {"dtmf -p 1 --com COM1 5", host->Msg(MCmdNotANumber) + " --com COM1", "pager:dtmf "},
      {"tap -p 1 --bogus x", host->Msg(MCmdUnknownOption) + " --bogus", "pager:tap "},
      {"tap -p 1 --dial-up x", host->Msg(MCmdUnknownOption) + " --dial-up", "pager:tap "},
      {"tap -p 1 --speed fast x", host->Msg(MCmdNotANumber) + " --speed fast", "pager:tap "},
      {"tap -p 1 --speed", host->Msg(MCmdNoValue) + " --speed", "pager:tap "},
      {"tap -p 1 --framing --cut 6 x", host->Msg(MCmdNoValue) + " --framing", "pager:tap "},
      {"tap -p 1 --framing=7E1 --framing 8N1 x", host->Msg(MCmdTwice) + " --framing", "pager:tap "},
      {"tap -p 1 --tone --pulse x", host->Msg(MCmdTwice) + " --pulse", "pager:tap "},
      {"tap -p 1 --last-first=no x", host->Msg(MCmdValueGiven) + " --last-first no", "pager:tap "},
      {"snpp -p 1 'not closed", host->Msg(MCmdUnclosedQuote), "pager:snpp "},
      {"smtp -p 1 --subject s x", host->Msg(MCmdUnknownOption) + " --subject", "pager:smtp "},
      {"snpp -p 1 --subject " + too_long + " x", host->Msg(MCmdTooLong) + " --subject " + too_long.substr(0, 10),
       "pager:snpp "},
      {"snpp -p 1 " + too_long, host->Msg(MCmdTooLong) + " " + host->Msg(MCmdTheMessage), "pager:snpp "},
      {"wctp -p 1 --dtd 2.0 x", host->Msg(MCmdNotAChoice) + " --dtd 2.0", "pager:wctp "},
      {"wctp -p 1 --url", host->Msg(MCmdNoValue) + " --url", "pager:wctp "},
      {"wctp -p 1 --transient --transient x", host->Msg(MCmdTwice) + " --transient", "pager:wctp "},
      {"wctp -p 1 --connect-timeout ten x", host->Msg(MCmdNotANumber) + " --connect-timeout ten", "pager:wctp "},
      {"wctp -p 1 --security-code s x", host->Msg(MCmdUnknownOption) + " --security-code", "pager:wctp "},
      {"wctp -p 1 --code-page koi8 x", host->Msg(MCmdUnknownOption) + " --code-page", "pager:wctp "},
      {"snp -p 1 x", host->Msg(MCmdUnknownRoute) + " snp", "pager:VERB "},
      {"logfile x", host->Msg(MCmdUnknownRoute) + " logfile", "pager:VERB "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 40));
    host->ClearCalls();
    EXPECT_EQ(Command(c.command).end, RunEnd::kRefused);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const HostCall& box = *boxes[0];
    EXPECT_EQ(box.flags, FMSG_WARNING);
    ASSERT_GT(box.texts.size(), 4u);
    EXPECT_EQ(box.texts[0], host->Msg(MErrorTitle));
    EXPECT_EQ(box.texts[1].substr(0, c.error.size()), c.error);
    EXPECT_LE(box.texts[1].size(), kUsageWidth);
    EXPECT_EQ(box.texts[2].substr(0, c.usage.size()), c.usage);
    EXPECT_EQ(box.texts.back(), host->Msg(MOkButton));
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(TakeLog(), Lines{host->Msg(MErrorTitle) + ": " + box.texts[1]});
    EXPECT_FALSE(MenuShown());
  }
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(pinger.hosts.empty());
}

TEST_F(OneLineSendTest, HelpShowsTheUsageAndGivesItForTheStandardOutput) {
  for (const char* route : {"snpp", "smtp", "dtmf", "tap", "wctp"}) {
    SCOPED_TRACE(route);
    host->ClearCalls();
    const RunOutput& output = Command(std::string(route) + " -p 1 --help x");
    EXPECT_EQ(output.end, RunEnd::kDone);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->flags, 0u);
    EXPECT_EQ(boxes[0]->texts[0], host->Msg(MUsageTitle));
    ASSERT_EQ(output.usage.size(), boxes[0]->texts.size() - 2);
    EXPECT_EQ(output.usage[0], "pager:" + std::string(route) + " " + host->Msg(MUsageSynopsis));
    for (std::size_t i = 0; i < output.usage.size(); ++i) {
      std::string shown = boxes[0]->texts[i + 1];
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      EXPECT_EQ(output.usage[i], shown);  // the same lines, without the blanks that line them up
    }
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(host->LogTexts().empty());
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(OneLineSendTest, ABlankBeforeTheVerbOrNothingAfterItStillRunsNothing) {
  for (const char* text : {" snpp -p 1 x", "snpp ", "snpp   "}) {
    SCOPED_TRACE(text);
    host->ClearCalls();
    EXPECT_EQ(Command(text).end, RunEnd::kDone);
    EXPECT_TRUE(host->CallsOf(HostCall::kDialog).empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(MenuShown());
  }
}

// "Привет" in CP866, with markup that must be escaped.
const std::string kText866 = "\x8F\xE0\xA8\xA2\xA5\xE2 <db1> & \"more\"";
const std::string kCode = "Zq9code";
const std::string kSender = "noc@example.net";

// The WCTP route in one line, to a loopback carrier over HTTPS that trusts
// the test's authority through its file.
class OneLineWctpTest : public OneLineSendTest {
 protected:
  static void SetUpTestSuite() { carrier_ = new WctpServer; }
  static void TearDownTestSuite() {
    delete carrier_;
    carrier_ = nullptr;
  }

  OneLineWctpTest() : seen_(carrier_->Requests().size()) {}

  const WctpServer& carrier() const { return *carrier_; }
  // The requests that arrived since the last call.
  std::vector<CarrierRequest> Arrived() {
    std::vector<CarrierRequest> all = carrier_->Requests();
    std::vector<CarrierRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // The next send names its messages from the first number again, so that
  // two sends of the same values post the same bytes.
  static void RestartMessageIds() {
    auto key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite);
    const uint8_t zero[4] = {};
    ASSERT_TRUE(key->SetValue(kWctpSerialValue, platform::kRegDword, zero, sizeof zero));
  }
  // The form, opened by the bare verb, filled for `url` and sent.
  void Form(const std::string& url, std::map<int, std::string> texts, std::map<int, int> selected) {
    DialogAnswer answer{{{kWctpPagerIds, "1001"},
                         {kWctpUrl, url},
                         {kWctpSender, kSender},
                         {kWctpCode, kCode},
                         {kWctpTrusted, carrier().TrustedFile()},
                         {kWctpConnect, "2"},
                         {kWctpAnswer, "2"},
                         {kWctpMessage, kText866}},
                        std::move(selected),
                        kWctpSendButton};
    for (auto& [item, text] : texts) answer.texts[item] = std::move(text);
    host->AnswerDialog(std::move(answer));
    host->OpenFromCommandLine("wctp");
  }
  // "-u URL -f SENDER --ca-file FILE" for the carrier at `path`, with the waits of Form().
  std::string Carrier(const std::string& path) const {
    return "-u " + carrier().Https(path) + " -f " + kSender + " --ca-file '" + carrier().TrustedFile() +
           "' --connect-timeout 2 --answer-timeout 2";
  }

 private:
  static WctpServer* carrier_;
  std::size_t seen_;
  NoProxyEnv no_proxy_;
};

WctpServer* OneLineWctpTest::carrier_ = nullptr;

TEST_F(OneLineWctpTest, AWctpPageGoesOutAsTheFormPostsTheSameValues) {
  const struct {
    const char* name;
    std::string path;
    std::map<int, std::string> texts;  // over Form()'s
    std::map<int, int> selected;
    std::string options;  // the same values in one line, after Carrier(path)
    std::size_t pages;
    Lines marks;  // what each document holds that a fresh form's would not
  } cases[] = {
      {"a SubmitRequest to two ids, cut, last part first, DTD 1.2 with its DOCTYPE line, after a ping",
       "/ok",
       {{kWctpPagerIds, "1001, 1002"}, {kWctpTimeout, "250"}, {kWctpCut, "10"}},
       {{kWctpReverse, 1}, {kWctpDoctype, 1}, {kWctpVersion1r3, 0}, {kWctpVersion1r2, 1}, {kWctpPing, 1}},
       "--to '1001, 1002' --timeout 250 --cut 10 --last-first --dtd 1.2 --doctype --ping",
       6,
       {"\n<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/wctp-dtd-v1r2.dtd\">\n",
        "<wctp-Operation wctpVersion=\"wctp-dtd-v1r2\">"}},
      {"a transient client, DTD 1.1, dial-up asked for",
       "/client",
       {{kWctpTimeout, "0"}},
       {{kWctpSubmitRequest, 0}, {kWctpClientMessage, 1}, {kWctpVersion1r3, 0}, {kWctpVersion1r1, 1},
        {kWctpDialUp, 1}},
       "-p 1001 --timeout 0 --transient --dtd 1.1 --dial-up",
       1,
       {"<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\">", "<wctp-SubmitClientMessage>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartMessageIds();
    timer.sleeps.clear();
    const std::size_t pings = pinger.hosts.size();
    Form(carrier().Https(c.path), c.texts, c.selected);
    const std::vector<CarrierRequest> form = Arrived();
    const Lines form_log = TakeLog();
    const std::vector<uint32_t> form_sleeps = timer.sleeps;
    const std::size_t form_pings = pinger.hosts.size() - pings;
    ASSERT_EQ(form.size(), c.pages);
    host->ClearCalls();
    timer.sleeps.clear();
    const int saves = host->Saves();

    RestartMessageIds();
    const RunOutput& output = Command("wctp " + Carrier(c.path) + " " + c.options + " '" + kText866 + "'");
    const std::vector<CarrierRequest> line = Arrived();
    ASSERT_EQ(line.size(), form.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(line[i].request_line, form[i].request_line);
      EXPECT_EQ(line[i].Header("Content-Type"), form[i].Header("Content-Type"));
      EXPECT_EQ(line[i].body, form[i].body);  // byte for byte
      for (const std::string& mark : c.marks) EXPECT_NE(line[i].body.find(mark), std::string::npos) << mark;
    }
    EXPECT_EQ(TakeLog(), form_log);
    EXPECT_EQ(timer.sleeps, form_sleeps);
    EXPECT_EQ(pinger.hosts.size() - pings, 2 * form_pings);
    EXPECT_EQ(output.end, RunEnd::kDone);
    ASSERT_EQ(output.pages.size(), c.pages);
    for (const PageResult& page : output.pages) EXPECT_EQ(page.verdict.outcome, Outcome::kAccepted);
    // No form, no menu afterwards; the status boxes between one save and its restore.
    EXPECT_TRUE(host->CallsOf(HostCall::kDialog).empty());
    EXPECT_FALSE(MenuShown());
    EXPECT_EQ(host->Saves(), saves + 1);
    EXPECT_TRUE(host->Warnings().empty());
  }
}

TEST_F(OneLineWctpTest, WhatIsNotGivenIsAsInAFreshFormAndTheUrlAndSenderAreTheLastOnes) {
  // A form send with every check box on, a transient client, DTD 1.1 and a cut.
  Form(carrier().Https("/client"), {{kWctpCut, "5"}},
       {{kWctpDialUp, 1}, {kWctpReverse, 1}, {kWctpPing, 1}, {kWctpDoctype, 1}, {kWctpSubmitRequest, 0},
        {kWctpClientMessage, 1}, {kWctpVersion1r3, 0}, {kWctpVersion1r1, 1}});
  ASSERT_FALSE(Arrived().empty());
  EXPECT_EQ(LoadSetting("last_wctp_url"), carrier().Https("/client"));
  EXPECT_EQ(LoadSetting("last_wctp_sender"), kSender);
  TakeLog();
  timer.sleeps.clear();
  const std::size_t pings = pinger.hosts.size();
  const int counts = dialer.counts;

  // The URL and sender of that send; a SubmitRequest of DTD 1.3 with no
  // DOCTYPE line, not cut, the stored code, the pause of a fresh form, no
  // ping or dial-up; the editor's text for "-".
  RestartMessageIds();
  host->SetEditor({"Server ", "down"});
  const RunOutput& output = Command("wctp -p 7 --ca-file " + carrier().TrustedFile() + " -");
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].request_line, "POST /client HTTP/1.1");
  EXPECT_EQ(arrived[0].body.find("<!DOCTYPE"), std::string::npos);
  ExpectWctpStructure(arrived[0].body,
                      {.sender_id = kSender,
                       .security_code = kCode,  // kept by the form
                       .message_id = "20000305140709-1",
                       .recipient_id = "7",
                       .text = "Server down"},
                      "fresh");
  EXPECT_EQ(pinger.hosts.size(), pings);
  EXPECT_EQ(dialer.counts, counts);
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>{1000});
  ASSERT_EQ(output.pages.size(), 1u);
  EXPECT_EQ(output.pages[0].part, "");
  EXPECT_EQ(TakeLog()[0], "[WCTP] To: 7. Message: \"Server down\" via " + carrier().Https("/client"));

  // Given ones win, and are the ones kept.
  Command("wctp -p 8 -u " + carrier().Https("/ok?to=other") + " -f ops@example.org --ca-file " +
          carrier().TrustedFile() + " " + kText866.substr(0, 6));
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(LoadSetting("last_wctp_url"), carrier().Https("/ok?to=other"));
  EXPECT_EQ(LoadSetting("last_wctp_sender"), "ops@example.org");
}

TEST_F(OneLineWctpTest, ARunThatNobodyWatchesTakesNoPauseAfterTheAnswers) {
  SetRunKind(RunKind::kUnattended);
  timer.sleeps.clear();
  const RunOutput& output = Command("wctp --to 1001,1002 " + Carrier("/ok") + " --timeout 1000 hi");
  ASSERT_EQ(output.pages.size(), 2u);
  EXPECT_EQ(output.pages[1].verdict.outcome, Outcome::kAccepted);
  EXPECT_TRUE(timer.sleeps.empty());
}

// Values that no page can be made of are bad input: refused before anything
// is connected, posted or kept, with an error that names them.
TEST_F(OneLineWctpTest, BadValuesAreRefusedBeforeAnythingGoesOrIsKept) {
  ScriptServer line;
  const std::string snpp = "snpp -s 127.0.0.1 --port " + std::to_string(line.port());
  const std::string wctp = "wctp -f " + std::string(kSender) + " --to 1001 ";
  const std::string missing = user.path() + "/no-such.pem";
  const struct {
    std::string command;
    std::string error;   // the start of the box's first line
    bool usage;          // the route's usage follows it
    std::string named = {};  // the line between them that names the value
  } cases[] = {
      {snpp + " -p ' , ,' x", host->Msg(MCmdNoPagerId) + " --to \" , ,\"", true},
      {snpp + " -p , x", host->Msg(MCmdNoPagerId) + " --to \",\"", true},
      {"smtp -p ' ' -g g -f f x", host->Msg(MCmdNoPagerId) + " --to \" \"", true},
      {"tap -p ,, --phone 1 --com 7 x", host->Msg(MCmdNoPagerId) + " --to \",,\"", true},
      {wctp + "-u " + carrier().Https("/ok") + " --ca-file " + missing + " x",
       host->Msg(MCmdUnreadableFile) + " --ca-file: No such file or directory", true, missing},
      {wctp + "-u " + carrier().Https("/ok") + " --ca-file " + user.path() + " x",
       host->Msg(MCmdUnreadableFile) + " --ca-file: Is a directory", true, user.path()},
      {wctp + "-u https://127.0.0.1:99999/wctp x", host->Msg(MErrBadPort), false},
      {wctp + "-u http://127.0.0.1:0/wctp x", host->Msg(MErrBadPort), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    host->ClearCalls();
    EXPECT_EQ(Command(c.command).end, RunEnd::kRefused);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_GT(boxes[0]->texts.size(), 2u);
    EXPECT_EQ(boxes[0]->texts[1].substr(0, c.error.size()), c.error);
    const std::size_t usage_at = c.named.empty() ? 2 : 3;
    if (!c.named.empty()) {
      EXPECT_EQ(boxes[0]->texts[2], c.named);
    }
    EXPECT_EQ(boxes[0]->texts[usage_at].rfind("pager:", 0) == 0, c.usage) << boxes[0]->texts[usage_at];
  }
  // The port in the URL is named under the error.
  EXPECT_EQ(Boxes()[0]->texts[2], "http://127.0.0.1:0/wctp");
  EXPECT_EQ(line.Connections(), 0);
  EXPECT_TRUE(Arrived().empty());
  EXPECT_FALSE(std::filesystem::exists(user.path() + "/config/velqo/outbox"));

  // The form refuses a port out of range as well, and names it.
  host->ClearCalls();
  OneLineSendTest::Form(0, {{2, "7"}, {4, "127.0.0.1"}, {6, "99999"}, {28, "hi"}}, {{30, 0}, {32, 0}}, 38);
  EXPECT_EQ(host->Warnings().front(), host->Msg(MErrBadPort));
  EXPECT_EQ(Boxes()[0]->texts[2], "Server: 127.0.0.1, port 99999");
  EXPECT_EQ(line.Connections(), 0);
}

// A certificates file named from one folder is kept by its full path, so
// that the timer's tries, run from another, find it.
TEST_F(OneLineWctpTest, ACertificatesFileIsKeptByItsFullPath) {
  const std::string trusted = carrier().TrustedFile();
  const std::string folder = trusted.substr(0, trusted.rfind('/'));
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(folder);
  const RunOutput& output =
      Command("wctp --to 1001 -u " + carrier().Https("/http/503") + " -f " + kSender + " --ca-file " +
              trusted.substr(folder.size() + 1) + " x");
  std::filesystem::current_path(here);
  ASSERT_EQ(output.pages.size(), 1u);
  EXPECT_EQ(output.pages[0].fate, Fate::kQueued);
  const std::string outbox = user.path() + "/config/velqo/outbox";
  ASSERT_TRUE(std::filesystem::exists(outbox));
  std::string kept;
  for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
    if (entry.path().extension() == ".page") kept = ReadFile(entry.path().string());
  }
  EXPECT_NE(kept.find("\nvalue.trusted=" + trusted + "\n"), std::string::npos) << kept;
}

TEST_F(OneLineWctpTest, TheSecurityCodeIsTheStoredOneAndNeverAnOption) {
  const std::string page = "wctp -p 101 " + Carrier("/ok") + " hi";
  Command(page);  // none stored: none sent
  ASSERT_TRUE(SaveProtectedSetting(kWctpCodeValue, "c0de-42"));
  Command(page);
  std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[0].body.find("securityCode"), std::string::npos);
  EXPECT_NE(arrived[1].body.find("securityCode=\"c0de-42\""), std::string::npos);
  EXPECT_EQ(host->ReadLog().find("c0de-42"), std::string::npos);

  // One that cannot be read stops the send, with its report; nothing is posted.
  const uint8_t damaged[] = {1, 2, 3};
  auto key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite);
  ASSERT_TRUE(key->SetValue(kWctpCodeValue, platform::kRegBinary, damaged, sizeof damaged));
  host->ClearCalls();
  EXPECT_EQ(Command(page).end, RunEnd::kNotSent);
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrWctpCodeUnreadable)});
  EXPECT_TRUE(Arrived().empty());
}

TEST_F(OneLineWctpTest, TheCarriersAnswersGiveTheResultsOfTheForm) {
  const struct {
    const char* name;
    std::string words;
    Outcome outcome;
    std::size_t arrived;
  } cases[] = {
      {"refused for good", Carrier("/ok?refuse=1002") + " -p 1002", Outcome::kRefusedPermanent, 1},
      {"the carrier's own trouble", Carrier("/failure/601") + " -p 1", Outcome::kNotSent, 1},
      {"another authority", "-u " + carrier().OtherAuthority("/ok") + " -f x --ca-file " + carrier().TrustedFile() +
                                " --connect-timeout 2 -p 1",
       Outcome::kNotSent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutput& output = Command("wctp " + c.words + " x");
    EXPECT_EQ(output.end, RunEnd::kDone);
    ASSERT_EQ(output.pages.size(), 1u);
    EXPECT_EQ(output.pages[0].verdict.outcome, c.outcome);
    EXPECT_EQ(Arrived().size(), c.arrived);
  }
}

// Every route's usage, with an error line above it, fits one box of a
// screen of 80 columns and 25 rows, in both languages.
TEST(OneLineUsageTest, EveryUsageFitsItsBoxInBothLanguages) {
  for (const char* language : {"Eng", "Rus"}) {
    TempDir dir;
    TestHost host(dir.path(), language);
    host.Start();
    for (const char* command :
         {"snpp --bogus", "smtp --bogus", "dtmf --bogus", "tap --bogus", "wctp --bogus", "nothing x"}) {
      SCOPED_TRACE(std::string(language) + ": " + command);
      host.ClearCalls();
      host.OpenFromCommandLine(command);
      const auto boxes = host.CallsOf(HostCall::kMessage);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_LE(boxes[0]->texts.size(), static_cast<std::size_t>(kMaxMessageLines));
      EXPECT_EQ(boxes[0]->texts.back(), host.Msg(MOkButton));  // nothing was cut off its end
      for (const std::string& line : boxes[0]->texts) EXPECT_LE(line.size(), kUsageWidth) << line;
      std::string all;
      for (const std::string& line : boxes[0]->texts) all += line + "\n";
      EXPECT_NE(all.find(command[0] == 'n' ? "pager:snpp" : "--help"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velqo::testing
