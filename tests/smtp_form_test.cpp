#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "support/dialog_layouts.h"
#include "support/fake_dialup.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/smtp_sink.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr int kSend = 32;

class SmtpFormTest : public PluginTest {
 protected:
  SmtpFormTest() {
    remote.connections = 1;  // a dial-up connection is up: the dial-up rule lets the send go on
    platform::Platform more;
    more.remote_access = &remote;
    more.pinger = &pinger;
    UsePlatform(more);
  }

  // A dialog filled to send "hello" to pager 555 through the sink in mode 2,
  // changed by `texts` and `selected`.
  void Answer(const std::map<int, std::string>& texts, const std::map<int, int>& selected = {},
              int press = kSend) {
    DialogAnswer answer;
    // Keys are item numbers: 2 pager id, 4 server, 6 port, 10 timeout, 22 message, 35 gateway, 37
    // sender.
    answer.texts = {{2, "555"},          {4, "127.0.0.1"},     {6, std::to_string(sink.port())},
                    {10, "5000"},        {22, "hello"},        {35, "gate.example"},
                    {37, "me@example.org"}};
    // Mode 1 is selected when the form opens, so choosing mode 2 means clearing 18 as well as
    // setting 19. A test that wants mode 3 has to clear 19 again.
    answer.selected = {{18, 0}, {19, 1}};
    // Applied after the defaults, so {2, ""} replaces 555 by an empty field; items named nowhere
    // stay as the form opened them.
    for (const auto& [item, text] : texts) answer.texts[item] = text;
    for (const auto& [item, value] : selected) answer.selected[item] = value;
    answer.press = press;
    host->AnswerDialog(answer);
  }

  void Send(const std::map<int, std::string>& texts, const std::map<int, int>& selected = {}) {
    Answer(texts, selected);
    host->OpenFromCommandLine("smtp");
  }

  // The error boxes shown, by their text.
  Lines ErrorTexts() const { return host->Warnings(); }

  Lines Bodies() const {
    Lines bodies;
    for (const StoredMail& mail : sink.Messages()) bodies.push_back(mail.Body());
    return bodies;
  }

  FakeRemoteAccess remote;
  FakePinger pinger;
  SmtpSink sink;
};

TEST_F(SmtpFormTest, TheDialogOpensInItsKnownState) {
  host->SetEditor({"from the editor"});
  host->AnswerMenu(1);
  Answer({}, {}, -1);
  host->OpenFromEditor();
  const auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  ExpectOpenedAsLaidOut(*dialogs[0], SmtpLayout(), *host, "from the editor");
}

// 600 characters go in and 511 come out. They are all alike, so this fixes the length kept but not
// which end is cut.
TEST_F(SmtpFormTest, AnEditorTextLongerThanTheFieldIsCut) {
  host->SetEditor({std::string(600, 'x')});
  host->AnswerMenu(1);
  Answer({}, {}, -1);
  host->OpenFromEditor();
  const auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(std::string(dialogs[0]->opened[22].Data), std::string(511, 'x'));
}

TEST_F(SmtpFormTest, ClosingOtherThanBySendDoesNothing) {
  for (int press : {-1, 33, 2}) {
    Answer({}, {}, press);
    host->OpenFromCommandLine("smtp");
  }
  EXPECT_TRUE(host->CallsOf(HostCall::kMessage).empty());
  EXPECT_EQ(host->Saves(), 0);
  EXPECT_FALSE(FileExists(host->LogPath()));
  EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(SmtpFormTest, TheFirstMissingFieldIsReportedInOrder) {
  struct Case {
    std::map<int, std::string> texts;
    std::map<int, int> selected;
    int error;
  };
  // The first five cases fill in one field after another, which shows the order of the checks:
  // server, pager id, message, gateway, sender. With all five empty, the server alone is reported.
  // The last two show that modes 2 and 3 refuse an @ in the gateway, as they put the pager id and
  // an @ before it.
  const Case cases[] = {
      {{{2, ""}, {4, ""}, {22, ""}, {35, ""}, {37, ""}}, {}, MErrNoSmtpServer},
      {{{2, ""}, {22, ""}, {35, ""}, {37, ""}}, {}, MErrNoPagerId},
      {{{22, ""}, {35, ""}, {37, ""}}, {}, MErrNoMessage},
      {{{35, ""}, {37, ""}}, {}, MErrNoGateway},
      {{{37, ""}}, {}, MErrNoSender},
      {{{35, "pager@gate.example"}}, {{18, 0}, {19, 1}}, MErrGatewayAt},
      {{{35, "pager@gate.example"}}, {{18, 0}, {19, 0}, {20, 1}}, MErrGatewayAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    host->ClearCalls();
    std::remove(host->LogPath().c_str());
    Send(c.texts, c.selected);
    EXPECT_EQ(ErrorTexts(), Lines{host->Msg(c.error)});
    EXPECT_EQ(host->LogTexts(), Lines{host->Msg(MErrorTitle) + ": " + host->Msg(c.error)});
    EXPECT_EQ(host->Saves(), 0);
  }
  EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(SmtpFormTest, BlankFieldsAreNotEmptyAndAnAddressGoesOutInModeOne) {
  Send({{2, " "}, {22, " "}, {35, "pager@gate.example"}}, {{18, 1}, {19, 0}});
  Send({{37, " "}});  // sent as typed, though the server refuses such a sender
  EXPECT_TRUE(ErrorTexts().empty());
  const std::string refused = std::string(kLogInner) + "MAIL FROM:< > BODY=8BITMIME. Server response: 5";
  const Lines log = host->LogTexts();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(refused, 0) == 0; }),
            1);
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, Lines{"pager@gate.example"});
  EXPECT_EQ(mails[0].data.rfind("Subject:  \r\nFrom: me@example.org\r\n", 0), 0u) << mails[0].data;
  EXPECT_EQ(mails[0].Body(), " \r\n");
}

TEST_F(SmtpFormTest, APartLengthThatIsNoPositiveNumberIsRefused) {
  // The whole field must read as a number above zero: "2 " fails for its trailing blank, though a
  // later test shows a leading one accepted.
  for (const std::string cut : {"abc", "0", "-3", "2 "}) {
    SCOPED_TRACE(cut);
    host->ClearCalls();
    std::remove(host->LogPath().c_str());
    Send({{12, cut}});
    EXPECT_EQ(ErrorTexts(), Lines{host->Msg(MErrBadCut)});
    EXPECT_EQ(host->LogTexts(), Lines{host->Msg(MErrorTitle) + ": " + host->Msg(MErrBadCut)});
  }
  EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(SmtpFormTest, DialUpAndPingComeBeforeTheSummaryLine) {
  remote.connections = 0;  // no connection and no entry set
  Send({});
  EXPECT_EQ(ErrorTexts(), Lines{host->Msg(MErrNoRasEntry)});
  EXPECT_TRUE(pinger.hosts.empty());

  host->ClearCalls();
  std::remove(host->LogPath().c_str());
  Send({}, {{24, 0}});  // no dial-up wanted: the ping follows
  EXPECT_TRUE(remote.dials.empty());
  EXPECT_EQ(pinger.hosts, Lines{"127.0.0.1"});
  EXPECT_EQ(sink.Messages().size(), 1u);

  host->ClearCalls();
  std::remove(host->LogPath().c_str());
  // Stays set to the end of the test, so the last send below gets through just because its ping
  // box is cleared.
  pinger.result = platform::PingResult::kNoReply;
  Send({{4, "localhost"}}, {{24, 0}});
  EXPECT_EQ(pinger.hosts.back(), "localhost");
  EXPECT_EQ(ErrorTexts(), Lines{host->Msg(MErrNoPing)});
  EXPECT_EQ(host->LogTexts(), Lines{host->Msg(MErrorTitle) + ": " + host->Msg(MErrNoPing)});

  Send({}, {{24, 0}, {26, 0}});  // no ping wanted
  EXPECT_EQ(pinger.hosts.size(), 2u);
  EXPECT_EQ(sink.Messages().size(), 2u);
}

TEST_F(SmtpFormTest, AnActiveConnectionIsNotDialledAgain) {
  Send({});
  EXPECT_TRUE(remote.dials.empty());
  EXPECT_EQ(host->Saves(), 1);  // the send's own screen, no dial-up box
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST_F(SmtpFormTest, TheSummaryLineShowsTheTextsAsTyped) {
  Send({{2, "555, 666"}, {22, "\x80\xA0 hi"}, {8, ""}});  // converted to CP1251 only after the line
  Send({{2, "555"}, {22, "hi"}, {8, "0930"}});
  const Lines log = host->LogTexts();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "[SMTP] To: 555, 666. Message: \"\x80\xA0 hi\" via 127.0.0.1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "[SMTP] To: 555. Message: \"hi\" via 127.0.0.1 (Hold message until 0930)."),
            1);
}

TEST_F(SmtpFormTest, EveryModeDeliversFromTheForm) {
  Send({{35, "pager@gate.example"}}, {{18, 1}, {19, 0}});
  Send({}, {{18, 0}, {19, 1}});
  Send({{8, "0930"}}, {{18, 0}, {19, 0}, {20, 1}});
  Send({{22, ".dot"}});
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 4u);
  EXPECT_EQ(mails[0].recipients, Lines{"pager@gate.example"});
  // The gateway's own header line comes first, in mode 1 only.
  EXPECT_EQ(mails[0].data.rfind("Subject: 555\r\nFrom: me@example.org\r\nTo: pager@gate.example\r\n", 0), 0u);
  EXPECT_EQ(mails[0].Body(), "hello\r\n");
  EXPECT_EQ(mails[1].recipients, Lines{"555@gate.example"});
  EXPECT_EQ(mails[1].data.rfind("From: me@example.org\r\nTo: 555@gate.example\r\n", 0), 0u);
  EXPECT_EQ(mails[1].Body(), "hello\r\n");
  EXPECT_EQ(mails[2].recipients, Lines{"555@gate.example"});
  EXPECT_EQ(mails[2].Body(), "time = 0930\r\ntext = hello\r\n");
  EXPECT_EQ(mails[3].Body(), ".dot\r\n");
  for (const StoredMail& mail : mails) EXPECT_EQ(mail.mail_from, "me@example.org");
  EXPECT_TRUE(ErrorTexts().empty());
  EXPECT_EQ(host->OpenScreens(), 0);
}

TEST_F(SmtpFormTest, TheMailNamesTheCodePageItsTextWentOutIn) {
  // "Privet" typed in CP866, and as each code page makes it.
  const std::string typed = "\x8F\xE0\xA8\xA2\xA5\xE2";
  const struct {
    int radio;
    const char* charset;
    std::string body;
  } cases[] = {
      {28, "windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {29, "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {31, "ISO-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2"},
      {30, "IBM866", typed},
  };
  for (const auto& c : cases) Send({{22, typed}}, {{28, c.radio == 28}, {29, c.radio == 29}, {30, c.radio == 30}, {31, c.radio == 31}});
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), std::size(cases));
  for (std::size_t n = 0; n < mails.size(); ++n) {
    SCOPED_TRACE(cases[n].charset);
    EXPECT_NE(mails[n].data.find("\r\nContent-Type: text/plain; charset=" + std::string(cases[n].charset) +
                                 "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"),
              std::string::npos)
        << mails[n].data;
    EXPECT_EQ(mails[n].Body(), cases[n].body + "\r\n");  // as it is: never encoded again
  }
}

// With 18, 19 and 20 all clear, the gateway is used as a whole address and its @ is not refused,
// just as in mode 1.
TEST_F(SmtpFormTest, NoModeChosenMeansModeOne) {
  Send({{35, "pager@gate.example"}}, {{18, 0}, {19, 0}, {20, 0}});
  ASSERT_EQ(sink.Messages().size(), 1u);
  EXPECT_EQ(sink.Messages()[0].recipients, Lines{"pager@gate.example"});
}

TEST_F(SmtpFormTest, PagerIdsAreTheOuterLoopOverTheParts) {
  // Empty items between commas are skipped, leaving 111 and 222. Ten letters in parts of 4 give
  // ABCD, EFGH and IJ, so two ids make six mails and the second send adds three, nine in all.
  Send({{2, ",111,,222,"}, {12, "4"}, {22, "ABCDEFGHIJ"}}, {{25, 0}});
  Send({{2, "111"}, {12, "4"}, {22, "ABCDEFGHIJ"}}, {{25, 1}});
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 9u);
  Lines recipients;
  for (const StoredMail& mail : mails) recipients.push_back(mail.recipients.at(0));
  EXPECT_EQ(recipients, (Lines{"111@gate.example", "111@gate.example", "111@gate.example", "222@gate.example",
                               "222@gate.example", "222@gate.example", "111@gate.example", "111@gate.example",
                               "111@gate.example"}));
  // Item 25 turns the sending order round, and the numbers follow that order, not the text: the
  // second send labels IJ as 1/3 and ABCD as 3/3.
  EXPECT_EQ(Bodies(), (Lines{"1/3 ABCD\r\n", "2/3 EFGH\r\n", "3/3 IJ\r\n", "1/3 ABCD\r\n", "2/3 EFGH\r\n",
                             "3/3 IJ\r\n", "1/3 IJ\r\n", "2/3 EFGH\r\n", "3/3 ABCD\r\n"}));
  // One saved screen around all the sends of one form.
  EXPECT_EQ(host->Saves(), 2);
  EXPECT_EQ(host->OpenScreens(), 0);
}

TEST_F(SmtpFormTest, CutModeNeedsAPartLengthNoLongerThanTheMessage) {
  Send({{12, "5"}, {22, "hello"}});  // exactly as long: one numbered part
  Send({{12, "6"}, {22, "hello"}});  // longer: whole
  Send({{12, " 2"}, {22, "hey"}});   // leading blanks are read; last part first, as the box starts checked
  Send({{12, "$2"}, {22, "hey"}}, {{25, 0}});  // a hexadecimal number, first part first
  EXPECT_EQ(Bodies(), (Lines{"1/1 hello\r\n", "hello\r\n", "1/2 y\r\n", "2/2 he\r\n", "1/2 he\r\n", "2/2 y\r\n"}));
}

// Preamble, message and sign are all converted. In CP1251 0x80 becomes C0 and 0xA0 becomes E0, so
// the body reads C0, C0 E0, E0.
TEST_F(SmtpFormTest, TextsAreConvertedToTheChosenCodePage) {
  // CP866 0x80 and 0xA0 are the capital and small first letters of the alphabet.
  const std::map<int, std::string> texts = {{14, "\x80"}, {16, "\xA0"}, {22, "\x80\xA0"}};
  Send(texts, {{28, 1}});
  // Item 28 starts selected, so another page is chosen by clearing it too. In KOI8 the small
  // letters come before the capitals, hence E1 for the capital and C1 for the small one.
  Send(texts, {{28, 0}, {29, 1}});
  Send(texts, {{28, 0}, {30, 1}});
  Send(texts, {{28, 0}, {31, 1}});
  EXPECT_EQ(Bodies(), (Lines{"\xC0 \xC0\xE0 \xE0\r\n", "\xE1 \xE1\xC1 \xC1\r\n", "\x80 \x80\xA0 \xA0\r\n",
                             "\xB0 \xB0\xD0 \xD0\r\n"}));
}

// The field is not empty, so it passes the check, but it holds no id: the summary is logged and
// the screen saved and restored, with no conversation in between.
TEST_F(SmtpFormTest, AListOfCommasOnlySendsNothingButIsLogged) {
  Send({{2, ",,"}});
  EXPECT_TRUE(sink.Messages().empty());
  EXPECT_EQ(host->LogTexts(), Lines{"[SMTP] To: ,,. Message: \"hello\" via 127.0.0.1"});
  EXPECT_EQ(host->Saves(), 1);
  EXPECT_EQ(host->OpenScreens(), 0);
}

TEST_F(SmtpFormTest, AnAbortedConversationIsFollowedByTheNext) {
  // Lets Esc be pressed once: the DATA box comes up again for 222, and that conversation has to go
  // through.
  bool pressed = false;
  host->on_call = [&](const HostCall& call) {
    if (!pressed && call.kind == HostCall::kMessage && call.texts.size() > 1 && call.texts[1] == "DATA") {
      pressed = true;
      console.PressEsc();
    }
  };
  Send({{2, "111,222"}});
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, Lines{"222@gate.example"});
  EXPECT_EQ(ErrorTexts(), Lines{host->Msg(MErrAborted)});
}

TEST_F(SmtpFormTest, SomethingThrownMidwayStillRestoresTheScreenAndReleasesTheClient) {
  FakeNetwork network;
  network.script.reads = {{true, "220 ready\r\n"}};
  network.script.waits_throw = true;
  platform::Platform fake;
  fake.network = &network;
  UsePlatform(fake);
  Send({{2, "111,222"}});
  EXPECT_EQ(network.script.sent, (Lines{"EHLO [" + network.script.local_address + "]", "QUIT"}));
  EXPECT_EQ(network.script.Alive(), 0);
  EXPECT_EQ(network.script.disconnects, 1);
  EXPECT_EQ(host->Saves(), 1);
  EXPECT_EQ(host->OpenScreens(), 0);
}

TEST_F(SmtpFormTest, PortAndTimeoutTakeTheirDefaultsWhenNoNumber) {
  FakeNetwork network;
  platform::Platform fake;
  fake.network = &network;
  UsePlatform(fake);
  const struct {
    std::string port, timeout;
    int port_used;
    uint32_t timeout_used;
  } cases[] = {{"", "", 25, 1000}, {"mail", "1 s", 25, 1000}, {" 2525", "$20", 2525, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    network.script = {};
    network.script.reads = {{true, "220 ready\r\n"}};
    for (int n = 0; n < 5; ++n) network.script.reads.push_back({true, n == 3 ? "354 go\r\n" : "250 OK\r\n"});
    timer.sleeps.clear();
    Send({{6, c.port}, {10, c.timeout}});
    EXPECT_EQ(network.script.host, "127.0.0.1");
    EXPECT_EQ(network.script.port, c.port_used);
    EXPECT_EQ(timer.sleeps, std::vector<uint32_t>(7, c.timeout_used));  // after the connect and each reply
  }
  EXPECT_TRUE(ErrorTexts().empty());
}

}  // namespace
}  // namespace velqo::testing
