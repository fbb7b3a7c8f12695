// One mail handed to a mail server: what a real server stores and logs, and
// the exact bytes and failure exits against a scripted loopback server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "smtp/smtp_conversation.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"
#include "support/smtp_sink.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

// Held as std::string so that + with a literal builds an expected log line. In the logs checked
// below, kOpening begins the greeting's line, kInner the lines from EHLO to QUIT, and kClosing
// both the disconnect line and the result line. Error lines carry none of the three.
const std::string kOpening = kLogOpening;
const std::string kInner = kLogInner;
const std::string kClosing = kLogClosing;

// The base mail of both fixtures; they differ only in the port. Preamble, sign and hold time are
// left unset, so a test that needs one sets it on the returned copy. The pager id 555 shows up in
// the recipient or in the Subject, depending on the mode.
SmtpMessage Mail(int mode, const std::string& gateway, int port) {
  SmtpMessage message;
  message.pager_id = "555";
  message.host = "127.0.0.1";
  message.port = port;
  message.timeout = 5000;  // only waits for replies; the pauses are the fake timer's
  message.text = "hello";
  message.mode = mode;
  message.gateway = gateway;
  message.sender = "me@example.org";
  return message;
}

// What EHLO carries from this machine over loopback: its name when that is
// fully qualified, else the literal of the loopback address.
std::string LocalName() {
  const std::string name = platform::Current().network->LocalHostName();
  return name.find('.') != std::string::npos ? name : "[127.0.0.1]";
}

// The header fields the conversation puts after the gateway's own, as the
// fake clock (2023-11-14 22:13:20, UTC) and the machine named `host_name`
// make them for the mail to `to` whose Message-ID took `serial`.
std::string MailFields(const std::string& to, int serial, const std::string& host_name,
                       const std::string& from = "me@example.org") {
  // The last field ends with its CRLF, but the blank line that separates header from body is not
  // included, so callers add "\r\n" themselves. The Message-ID takes the machine's plain name even
  // where EHLO gives an address literal. With serial 3 it begins "<20231114221320.3@".
  return "From: " + from + "\r\nTo: " + to +
         "\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\nMessage-ID: <20231114221320." + std::to_string(serial) +
         "@" + host_name + ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1251\r\n"
         "Content-Transfer-Encoding: 8bit\r\n";
}

// The same as the lines the fake network records.
Lines MailFieldLines(const std::string& to, int serial, const std::string& host_name) {
  Lines lines;
  const std::string fields = MailFields(to, serial, host_name);
  // Cuts the text at each CRLF and drops it. This relies on the last field ending with CRLF too:
  // otherwise find would give npos, `at` would wrap round to 1 and the loop would not end.
  for (std::size_t at = 0; at < fields.size();) {
    const std::size_t end = fields.find("\r\n", at);
    lines.push_back(fields.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The machine's name as its Message-IDs carry it.
std::string MachineName() { return platform::Current().network->LocalHostName(); }

// Conversations with a real mail server on the loopback interface.
class SmtpConversationTest : public PluginTest {
 protected:
  SmtpConversationTest() { host->OpenFromMenu(); }

  SmtpMessage Message(int mode, const std::string& gateway) const { return Mail(mode, gateway, sink.port()); }
  // `results` belongs to the fixture, so several sends in one test share it.
  void Send(const SmtpMessage& message) { SmtpConversation(message, "", results); }

  // With fewer than n + 1 boxes this gives an empty list, so comparing the whole list fails
  // cleanly. Taking one element with [ ] has no such protection, so check the number of boxes
  // first.
  std::vector<std::string> BoxTexts(std::size_t n) const {
    const auto boxes = host->CallsOf(HostCall::kMessage);
    return n < boxes.size() ? boxes[n]->texts : Lines{};
  }

  SmtpSink sink;
  SendResults results{"smtp", false};
};

// Mode 1 mails to the gateway as a complete address and puts the pager id in the Subject. Modes 2
// and 3 build the address as id@gateway, and mode 3 writes its body as "name = value" lines.
TEST_F(SmtpConversationTest, EachModeIsStoredWithItsRecipientAndData) {
  struct Case {
    int mode;
    std::string gateway, hold, recipient, own_header, body;
  };
  // The hold time is set for modes 1 and 2 as well, where it must leave no trace in the mail. In
  // mode 3 an empty hold time drops the whole "time" line instead of leaving an empty value.
  const Case cases[] = {
      {1, "pager@gate.example", "0930", "pager@gate.example", "Subject: 555\r\n", "hello\r\n"},
      {2, "gate.example", "0930", "555@gate.example", "", "hello\r\n"},
      {3, "gate.example", "", "555@gate.example", "", "text = hello\r\n"},
      {3, "gate.example", "0930", "555@gate.example", "", "time = 0930\r\ntext = hello\r\n"},
  };
  for (const Case& c : cases) {
    SmtpMessage message = Message(c.mode, c.gateway);
    message.hold_until = c.hold;
    Send(message);
  }
  const auto mails = sink.Messages();
  // Must stop the test on a mismatch, because the loop below uses the same index for the stored
  // mails and for the cases.
  ASSERT_EQ(mails.size(), std::size(cases));
  const std::string local_name = LocalName();
  for (std::size_t n = 0; n < mails.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(mails[n].helo, local_name);
    EXPECT_EQ(mails[n].mail_from, "me@example.org");
    EXPECT_EQ(mails[n].recipients, Lines{cases[n].recipient});
    // The gateway's own header line, then those of every mail, each Message-ID its own.
    EXPECT_EQ(mails[n].data, cases[n].own_header + MailFields(cases[n].recipient, static_cast<int>(n) + 1,
                                                              MachineName()) +
                                 "\r\n" + cases[n].body);
  }
}

TEST_F(SmtpConversationTest, ANormalRunLogsEveryStepWithTheServersReply) {
  Send(Message(2, "gate.example"));
  const std::string helo = "EHLO " + LocalName();
  // Entry 1, the EHLO line, is compared with itself: that fixes its place and the total of nine
  // lines, while its text is checked further down by its beginning and end.
  EXPECT_EQ(host->LogTexts(), (Lines{
                                  kOpening + "Connecting to SMTP Server. Server response: 220 sink.test smtp sink\r",
                                  host->LogTexts().at(1),
                                  kInner + "MAIL FROM:<me@example.org> BODY=8BITMIME. Server response: 250 OK\r",
                                  kInner + "RCPT TO:<555@gate.example>. Server response: 250 OK\r",
                                  kInner + "DATA. Server response: 354 End data with <CR><LF>.<CR><LF>\r",
                                  kInner + "hello. Server response: 250 Message accepted for delivery\r",
                                  kInner + "QUIT. Server response: 221 Bye\r",
                                  kClosing + "Disconnecting from SMTP server",
                                  kClosing + "Result for 555: accepted",
                              }));
  // EHLO's reply of several lines is one line of the log.
  const std::string ehlo = host->LogTexts().at(1);
  // rfind with position 0 tests for a prefix. The line breaks inside the reply are logged as the
  // visible characters \r\n, which keeps the entry on one line; only the final carriage return
  // stays a real one. The ending compared next is 11 characters: a backslash, "n250 HELP" and that
  // carriage return.
  EXPECT_EQ(ehlo.rfind(kInner + helo + ". Server response: 250-sink.test\\r\\n250-", 0), 0u) << ehlo;
  EXPECT_EQ(ehlo.substr(ehlo.size() - 11), "\\n250 HELP\r");
  // The title-only box, then one box per reply; the data's reply redraws nothing.
  const auto boxes = host->CallsOf(HostCall::kMessage);
  // Box 0 has only the title, then come the connection, EHLO, MAIL, RCPT and DATA, which makes
  // six. QUIT draws no box either.
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(BoxTexts(0), Lines{host->Msg(MStatusTitle)});
  EXPECT_EQ(BoxTexts(1)[1], "Connecting to SNTP server");
  EXPECT_EQ(BoxTexts(2)[1], helo);
  EXPECT_EQ(BoxTexts(5), (Lines{host->Msg(MStatusTitle), "DATA", host->Msg(MServerReplyLine),
                                "354 End data with <CR><LF>.<CR><LF>\r\n", "\x01", host->Msg(MStatusBottom)}));
}

// Preamble, text and sign are joined with one blank between them, and all three stay on a single
// line of the body.
TEST_F(SmtpConversationTest, PreambleAndSignTravelOnTheTextLine) {
  SmtpMessage message = Message(1, "pager@gate.example");
  message.preamble = "To Ann:";
  message.sign = "Bob";
  Send(message);
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Body(), "To Ann: hello Bob\r\n");
  // The log names the Text alone.
  EXPECT_EQ(host->LogTexts().at(5), kInner + "hello. Server response: 250 Message accepted for delivery\r");
}

// In SMTP a line holding only a dot ends the data, so the sender doubles a leading dot and the
// receiver takes one off. The text "." travels as ".." and "..two" as "...two"; without the
// doubling the first mail would arrive empty.
TEST_F(SmtpConversationTest, ATextBeginningWithADotArrivesWithItsDot) {
  for (const std::string text : {".", ".hidden", "..two"}) {
    SmtpMessage message = Message(2, "gate.example");
    message.text = text;
    Send(message);
  }
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0].Body(), ".\r\n");
  EXPECT_EQ(mails[1].Body(), ".hidden\r\n");
  EXPECT_EQ(mails[2].Body(), "..two\r\n");
  // The log shows the text as typed, not as stuffed on the wire.
  EXPECT_EQ(host->LogTexts().at(5), kInner + "." + ". Server response: 250 Message accepted for delivery\r");
}

// Left as they are, the breaks in this text would put a lone dot on a line of its own, ending the
// data, and the server would read what follows as commands.
TEST_F(SmtpConversationTest, LineBreaksInValuesCannotStartCommandsOrEndTheData) {
  SmtpMessage message = Message(3, "gate.example");
  message.text = "hello\r\n.\r\nMAIL FROM:<x@y>\r\nRCPT TO:<evil@example.org>";
  message.hold_until = "0930\r\n.";
  Send(message);
  const auto mails = sink.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, Lines{"555@gate.example"});
  // Each CR and each LF becomes one blank, so a CRLF leaves two: "0930\r\n." turns into "0930  .".
  EXPECT_EQ(mails[0].Body(), "time = 0930  .\r\ntext = hello  .  MAIL FROM:<x@y>  RCPT TO:<evil@example.org>\r\n");
}

TEST_F(SmtpConversationTest, AnEmptySenderIsSentAsAnEmptyPath) {
  SmtpMessage message = Message(2, "gate.example");
  message.sender = "";
  Send(message);
  EXPECT_EQ(host->LogTexts().at(2), kInner + "MAIL FROM:<> BODY=8BITMIME. Server response: 250 OK\r");
  ASSERT_EQ(sink.Messages().size(), 1u);  // the null sender of bounce messages
  EXPECT_EQ(sink.Messages()[0].mail_from, "<>");
}

// The text is worded like a command on purpose: if it went out after the refusal, with no DATA
// before it, the server would take it for another recipient. The dialogue has to go from the
// refused RCPT straight to QUIT.
TEST_F(SmtpConversationTest, ARefusedRecipientEndsTheMailWithQuitAndNoTextReachesTheServer) {
  SmtpMessage message = Message(2, "gate.example");
  message.pager_id = "refused";
  message.text = "RCPT TO:<extra@victim.example>";
  Send(message);
  EXPECT_TRUE(sink.Messages().empty());
  EXPECT_EQ(host->LogTexts(),
            (Lines{kOpening + "Connecting to SMTP Server. Server response: 220 sink.test smtp sink\r",
                   host->LogTexts().at(1),
                   kInner + "MAIL FROM:<me@example.org> BODY=8BITMIME. Server response: 250 OK\r",
                   kInner + "RCPT TO:<refused@gate.example>. Server response: 550 5.1.1 No such mailbox\r",
                   kInner + "QUIT. Server response: 221 Bye\r", kClosing + "Disconnecting from SMTP server",
                   kClosing + "Result for refused: refused for good (RCPT: 550 5.1.1 No such mailbox)"}));
  // No error box: the boxes are the steps' status boxes, the RCPT one last.
  const auto boxes = host->CallsOf(HostCall::kMessage);
  // The streamed text is evaluated only when the check fails, so on a passing run the title-only
  // first box, which has no second text, is not indexed.
  for (const HostCall* box : boxes) EXPECT_NE(box->flags, FMSG_WARNING) << box->texts.at(1);
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(BoxTexts(4).at(1), "RCPT TO:<refused@gate.example>");
}

// With no connection made there is nothing to close, so the log goes straight from the error to
// the result. The result line is written even so: every mail tried leaves one.
TEST_F(SmtpConversationTest, RefusedConnectionReportsItAndLogsNoClosingLine) {
  SmtpMessage message = Message(2, "gate.example");
  message.port = UnusedPort();
  Send(message);
  // The box names the server and port; the log line does not.
  EXPECT_EQ(BoxTexts(1), (Lines{host->Msg(MErrorTitle), host->Msg(MErrConnect),
                                host->Msg(MDetailServer) + message.host + host->Msg(MDetailPort) +
                                    std::to_string(message.port),
                                host->Msg(MOkButton)}));
  EXPECT_EQ(host->LogTexts(), (Lines{host->Msg(MErrorTitle) + ": " + host->Msg(MErrConnect),
                                     kClosing + "Result for 555: not sent (no connection)"}));
}

TEST_F(SmtpConversationTest, EscAfterDataStopsBeforeTheMessageIsSent) {
  // The hook presses Esc as the DATA box is drawn, which is after the server's 354 and before the
  // text goes out. The size check is needed because the first box has a title and no second text.
  host->on_call = [&](const HostCall& call) {
    if (call.kind == HostCall::kMessage && call.texts.size() > 1 && call.texts[1] == "DATA") console.PressEsc();
  };
  Send(Message(2, "gate.example"));
  EXPECT_TRUE(sink.Messages().empty());
  const auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back()->texts.at(1), host->Msg(MErrAborted));
  const Lines log = host->LogTexts();
  ASSERT_EQ(log.size(), 8u);  // greeting to DATA, QUIT and the closing line; the abort logs nothing; the result
  EXPECT_EQ(log[4], kInner + "DATA. Server response: 354 End data with <CR><LF>.<CR><LF>\r");
  EXPECT_EQ(log[5].rfind(kInner + "QUIT. ", 0), 0u) << log[5];  // the server still waits for the data
  EXPECT_EQ(log[6], kClosing + "Disconnecting from SMTP server");
  EXPECT_EQ(log[7], kClosing + "Result for 555: not sent (Esc after DATA)");
}

// The same dialogue against a server that answers from a script.
class SmtpDialogueTest : public PluginTest {
 protected:
  // The greeting is set here for every test of this fixture; a test that needs another one calls
  // Greet again.
  SmtpDialogueTest() {
    host->OpenFromMenu();
    server.Greet(Reply::Text("220 mail ready\r\n"));
  }

  SmtpMessage Message(int mode, const std::string& gateway) const { return Mail(mode, gateway, server.port()); }
  void Send(const SmtpMessage& message) { SmtpConversation(message, "", results); }

  // Gives the text under the title of each error box, in the order shown. An empty list means that
  // no error box appeared, which is how a test tells a refusal by the server from a failure of the
  // dialogue.
  Lines Warnings() const {
    Lines texts;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      if (box->flags == FMSG_WARNING) texts.push_back(box->texts.at(1));
    }
    return texts;
  }

  ScriptServer server;
  SendResults results{"smtp", false};
};

// This server answers EHLO with a bare "250 OK" and so does not offer 8BITMIME, which is why MAIL
// FROM goes out without the BODY parameter. The text ".x" is seen here with its doubled dot.
TEST_F(SmtpDialogueTest, TheBytesOnTheWireEndWithTheDataAndQuit) {
  // QuietUntil keeps the server silent while the lines of the data come in. Otherwise each header
  // line would draw the general "250 OK", and the client would take the first of them for the
  // answer to the whole mail.
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  server.On("QUIT", Reply::Text("221 bye\r\n"));
  server.Otherwise(Reply::Text("250 OK\r\n"));
  SmtpMessage message = Message(1, "pager@gate.example");
  message.text = ".x";
  Send(message);
  // Wait for the connection to close before reading Received(), so that the bytes are complete up
  // to QUIT.
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(server.Received(), "EHLO " + LocalName() +
                                   "\r\nMAIL FROM:<me@example.org>\r\nRCPT TO:<pager@gate.example>\r\nDATA\r\n"
                                   "Subject: 555\r\n" + MailFields("pager@gate.example", 1, MachineName()) +
                                   "\r\n..x\r\n.\r\nQUIT\r\n");
  const Lines log = host->LogTexts();
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[6], kInner + "QUIT. Server response: 221 bye\r");
  EXPECT_EQ(log[7], kClosing + "Disconnecting from SMTP server");
  EXPECT_EQ(log[8], kClosing + "Result for 555: accepted");
}

// Only line breaks are replaced; other characters, such as the ">" in the sender, pass through.
// What counts is that each value stays on its own line. The text line is "a" with its blank, the
// joining blank, "hello", another joining blank and the blank before "b": "a  hello  b".
TEST_F(SmtpDialogueTest, LineBreaksInEveryValueBecomeBlanks) {
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  server.Otherwise(Reply::Text("250 OK\r\n"));
  SmtpMessage message = Message(3, "gate.example\r\nRSET");
  message.pager_id = "555\nVRFY x";
  message.sender = "me@example.org>\r\nRCPT TO:<evil@example.org";
  message.preamble = "a\r";
  message.sign = "\nb";
  message.hold_until = "09\r\n30";
  Send(message);
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(server.Received(), "EHLO " + LocalName() +
                                   "\r\nMAIL FROM:<me@example.org>  RCPT TO:<evil@example.org>\r\n"
                                   "RCPT TO:<555 VRFY x@gate.example  RSET>\r\nDATA\r\n" +
                                   MailFields("555 VRFY x@gate.example  RSET", 1, MachineName(),
                                              "me@example.org>  RCPT TO:<evil@example.org") +
                                   "\r\ntime = 09  30\r\ntext = a  hello  b\r\n.\r\nQUIT\r\n");
  EXPECT_EQ(host->LogTexts().at(5), kInner + "hello. Server response: 250 OK\r");
}

// A 5xx reply gives "refused for good" and a 4xx "refused for now". EHLO is the exception: a 5xx
// there makes the client try HELO first, while a 4xx ends the mail at once. A positive reply to
// DATA other than 354 counts as unclear, and no text is sent.
TEST_F(SmtpDialogueTest, EachRefusalEndsTheMailWithQuitAndNoTextOutsideTheData) {
  const std::string ehlo = "EHLO " + LocalName() + "\r\n";
  const std::string helo = "HELO " + LocalName() + "\r\n";
  const std::string mail = "MAIL FROM:<me@example.org>\r\n";
  const std::string rcpt = "RCPT TO:<555@gate.example>\r\n";
  // A placeholder, because the real lines hold a Message-ID whose serial depends on the case's
  // place in the table. The loop fills it in.
  const std::string data = "{data}";  // the header fields and the text's lines, inside the data
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> replies;  // first matching prefix wins
    std::string wire;
    std::string result;
  } cases[] = {
      {"a greeting that refuses", {{"", "554 no service\r\n"}}, "QUIT\r\n",
       "refused for good (greeting: 554 no service)"},
      {"530 to EHLO and to HELO", {{"EHLO", "530 Must issue a STARTTLS command first\r\n"},
                                    {"HELO", "530 Must issue a STARTTLS command first\r\n"}},
       ehlo + helo + "QUIT\r\n", "refused for good (HELO: 530 Must issue a STARTTLS command first)"},
      {"a server that knows no EHLO", {{"EHLO", "500 5.5.1 Unknown command\r\n"}, {"DATA", "354 go\r\n"}},
       ehlo + helo + mail + rcpt + "DATA\r\n" + data + "QUIT\r\n", "accepted"},
      {"4xx to EHLO", {{"EHLO", "451 try later\r\n"}}, ehlo + "QUIT\r\n", "refused for now (EHLO: 451 try later)"},
      {"4xx to HELO", {{"EHLO", "502 no\r\n"}, {"HELO", "450 busy\r\n"}}, ehlo + helo + "QUIT\r\n",
       "refused for now (HELO: 450 busy)"},
      {"5xx to MAIL", {{"MAIL", "553 sender refused\r\n"}}, ehlo + mail + "QUIT\r\n",
       "refused for good (MAIL: 553 sender refused)"},
      {"421 in the middle", {{"MAIL", "421 shutting down\r\n"}}, ehlo + mail + "QUIT\r\n",
       "refused for now (MAIL: 421 shutting down)"},
      {"the recipient refused", {{"RCPT", "550 no such user\r\n"}}, ehlo + mail + rcpt + "QUIT\r\n",
       "refused for good (RCPT: 550 no such user)"},
      {"DATA refused for now", {{"DATA", "451 local error\r\n"}}, ehlo + mail + rcpt + "DATA\r\nQUIT\r\n",
       "refused for now (DATA: 451 local error)"},
      {"DATA refused for good", {{"DATA", "554 no valid recipients\r\n"}}, ehlo + mail + rcpt + "DATA\r\nQUIT\r\n",
       "refused for good (DATA: 554 no valid recipients)"},
      {"DATA answered as if it were no command for data", {{"DATA", "250 OK\r\n"}},
       ehlo + mail + rcpt + "DATA\r\nQUIT\r\n", "not sent (unclear reply to DATA: 250 OK)"},
      {"354, then the data refused", {{"DATA", "354 go\r\n"}, {".", "554 5.7.1 rejected\r\n"}},
       ehlo + mail + rcpt + "DATA\r\n" + data + "QUIT\r\n", "refused for good (end of data: 554 5.7.1 rejected)"},
  };
  int mails = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer peer;
    // An empty prefix stands for the greeting and has to be the first entry of its case; the loop
    // below then skips it. Cases without one get the normal 220.
    peer.Greet(Reply::Text(c.replies.front().first.empty() ? c.replies.front().second : "220 mail ready\r\n"));
    for (const auto& [prefix, reply] : c.replies) {
      if (prefix.empty()) continue;
      ScriptServer::Rule& rule = peer.On(prefix, Reply::Text(reply));
      // Only a 354 is followed by data. After a refused DATA the next line is QUIT, and a server
      // still waiting for the dot would not answer it.
      if (prefix == "DATA" && reply.rfind("354", 0) == 0) rule.QuietUntil(".");
    }
    peer.On("QUIT", Reply::Text("221 bye\r\n"));
    peer.Otherwise(Reply::Text("250 OK\r\n"));
    // Drops the boxes of the case before, so that Warnings() sees only this one. The log file is
    // not removed, which is why the log is checked from its end.
    host->ClearCalls();
    SmtpMessage message = Mail(2, "gate.example", peer.port());
    message.text = "RCPT TO:<x@y>  QUIT";
    results = SendResults{"smtp", false};
    SmtpConversation(message, "", results);
    ++mails;  // each mail takes its serial, sent or not
    ASSERT_TRUE(peer.WaitForClosed(1));
    std::string wire = c.wire;
    const std::size_t at = wire.find(data);
    // Only the third and the twelfth case reach the data, so serials 3 and 12 are the ones that
    // appear on the wire.
    if (at != std::string::npos) {
      wire.replace(at, data.size(),
                   MailFields("555@gate.example", mails, MachineName()) + "\r\nRCPT TO:<x@y>  QUIT\r\n.\r\n");
    }
    EXPECT_EQ(peer.Received(), wire);
    const Lines log = host->LogTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], kInner + "QUIT. Server response: 221 bye\r");
    EXPECT_EQ(log[log.size() - 2], kClosing + "Disconnecting from SMTP server");
    EXPECT_EQ(log.back(), kClosing + "Result for 555: " + c.result);
    EXPECT_TRUE(Warnings().empty());
  }
}

// A dash after the code says that more lines follow, so the client must read on to the line with a
// blank there, across pauses and a word cut in two. Its code decides: RCPT begins with 250 and
// ends with 550, so the recipient is refused. BODY=8BITMIME in MAIL shows that the late second
// piece of EHLO's reply was read as well.
TEST_F(SmtpDialogueTest, TheRepliesOfAServerThatWritesInPiecesDecideAsWhole) {
  server.Greet(Reply{{{0, "220-mail.example ESMTP\r\n"}, {150, "220 ready\r\n"}}, {}, false});
  server.On("EHLO", Reply{{{0, "250-mail.example\r\n250-PIPE"}, {100, "LINING\r\n250 8BITMIME\r\n"}}, {}, false});
  server.On("RCPT", Reply{{{0, "250-accepted, but\r\n"}, {120, "550 no such pager\r\n"}}, {}, false});
  server.On("QUIT", Reply::Text("221 bye\r\n"));
  server.Otherwise(Reply::Text("250 OK\r\n"));
  Send(Message(2, "gate.example"));
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(server.Received(), "EHLO " + LocalName() + "\r\nMAIL FROM:<me@example.org> BODY=8BITMIME\r\n"
                               "RCPT TO:<555@gate.example>\r\nQUIT\r\n");
  EXPECT_EQ(host->LogTexts().back(), kClosing + "Result for 555: refused for good (RCPT: 550 no such pager)");
}

TEST_F(SmtpDialogueTest, AMissingReplyEndsTheDialogueWhereItHappens) {
  // A client whose replies run out: the step after the last one waits in vain.
  FakeNetwork network;
  platform::Platform fake;
  fake.network = &network;
  UsePlatform(fake);
  const std::string helo = "EHLO [" + network.script.local_address + "]";
  Lines data = {helo, "MAIL FROM:<me@example.org>", "RCPT TO:<555@gate.example>", "DATA"};
  // Serial 3, because only the last case gets as far as the data and it is the third mail sent in
  // this test.
  for (const std::string& line : MailFieldLines("555@gate.example", 3, network.local_name)) data.push_back(line);
  data.insert(data.end(), {"", "hello", ".", "QUIT"});
  // The count sets which step goes unanswered: with 2, EHLO and MAIL are answered and RCPT is not;
  // with 4, everything up to DATA is answered and the end of the data is not. QUIT is still sent
  // each time.
  const struct {
    int replies;  // after the greeting
    Lines sent;
    std::string result;
  } cases[] = {
      {0, {helo, "QUIT"}, "not sent (no reply to EHLO)"},
      {2, {helo, "MAIL FROM:<me@example.org>", "RCPT TO:<555@gate.example>", "QUIT"},
       "not sent (no reply to RCPT)"},
      // The data went out whole: it may have been taken.
      {4, data, "unknown (no reply to end of data)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replies);
    host->ClearCalls();
    // Without this the earlier cases' lines would remain, and the exact count below would not
    // hold.
    std::remove(host->LogPath().c_str());
    network.script = {};
    network.script.reads.push_back({true, "220 mail ready\r\n"});
    // The fourth reply, n == 3, answers DATA and must be 354 for the text to be sent; those before
    // it answer EHLO, MAIL and RCPT.
    for (int n = 0; n < c.replies; ++n) network.script.reads.push_back({true, n == 3 ? "354 go\r\n" : "250 OK\r\n"});
    Send(Message(2, "gate.example"));
    EXPECT_EQ(network.script.sent, c.sent);
    EXPECT_EQ(network.script.Alive(), 0);
    EXPECT_EQ(Warnings(), Lines{host->Msg(MErrNoReply)});
    const Lines log = host->LogTexts();
    // The greeting, the replies, QUIT unanswered, the closing line, the error, the result.
    ASSERT_EQ(log.size(), static_cast<std::size_t>(c.replies) + 5);
    EXPECT_EQ(log[log.size() - 4], kInner + "QUIT. No server response");
    // The log words the failure differently from the box: MTimeoutLabel here, MErrNoReply in the
    // warning.
    EXPECT_EQ(log[log.size() - 2], host->Msg(MErrorTitle) + ": " + host->Msg(MTimeoutLabel));
    EXPECT_EQ(log.back(), kClosing + "Result for 555: " + c.result);
  }
}

// A name without a dot is replaced by the address of this end in brackets, and an IPv6 address
// gets the "IPv6:" tag in front, as SMTP's address literals require.
TEST_F(SmtpDialogueTest, HeloGivesTheFullNameOrTheAddressOfThisEnd) {
  FakeNetwork network;
  UsePlatform({.network = &network});
  const struct {
    std::string name, address, helo;
  } cases[] = {
      {"pager-desk", "192.0.2.7", "EHLO [192.0.2.7]"},
      {"pager-desk", "2001:db8::7", "EHLO [IPv6:2001:db8::7]"},
      {"pager-desk.example.net", "192.0.2.7", "EHLO pager-desk.example.net"},
  };
  for (const auto& c : cases) {
    // Reset first: the local address is part of the script and would be lost if it were set before
    // this. Only the greeting is scripted, since the EHLO line is all that is looked at.
    network.script = {};
    network.local_name = c.name;
    network.script.local_address = c.address;
    network.script.reads.push_back({true, "220 mail ready\r\n"});
    Send(Message(2, "gate.example"));
    ASSERT_FALSE(network.script.sent.empty());
    EXPECT_EQ(network.script.sent[0], c.helo);
  }
}

TEST_F(SmtpDialogueTest, EscAfterTheGreetingSendsOnlyQuit) {
  server.On("QUIT", Reply::Text("221 bye\r\n"));
  // Pressed before the conversation starts, yet acted on only once the greeting has come in, as
  // the logged 220 shows. The server is then still told QUIT, but gets no EHLO.
  console.PressEsc();
  Send(Message(2, "gate.example"));
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(server.Received(), "QUIT\r\n");
  EXPECT_EQ(Warnings(), Lines{host->Msg(MErrAborted)});
  EXPECT_EQ(host->LogTexts(), (Lines{kOpening + "Connecting to SMTP Server. Server response: 220 mail ready\r",
                                     kInner + "QUIT. Server response: 221 bye\r",
                                     kClosing + "Disconnecting from SMTP server",
                                     kClosing + "Result for 555: not sent (Esc after the greeting)"}));
}

// A closed connection is reported differently from a silent server: the warning is
// MErrClosedByServer instead of MErrNoReply, and QUIT is left out, where a server that merely
// fails to answer is still sent one.
TEST_F(SmtpDialogueTest, AServerThatHangsUpMidwayIsSaidToHaveClosedTheConnection) {
  server.On("MAIL", Reply::Close());
  server.Otherwise(Reply::Text("250 OK\r\n"));
  Send(Message(2, "gate.example"));
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(Warnings(), Lines{host->Msg(MErrClosedByServer)});
  EXPECT_EQ(server.Received(), "EHLO " + LocalName() + "\r\nMAIL FROM:<me@example.org>\r\n");  // no QUIT: gone
}

}  // namespace
}  // namespace velqo::testing
