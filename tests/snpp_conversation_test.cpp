// SNPP conversations against a real loopback server, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "snpp/snpp_conversation.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

// The tree prefixes as the log must hold them, spelled out byte by byte.
const std::string kOpening = "\xDA\xC4\xC4\xC4\x20";
// Each prefix is five bytes long and ends in a blank.
const std::string kInner = "\xC3\xC4\xC4\xC4\x20";
const std::string kClosing = "\xC0\xC4\xC4\xC4\x20";
// Must match the greeting set in the fixture's constructor. The log keeps the reply's \r and drops
// its \n.
const std::string kGreeting = kOpening + "Connecting to SNPP Server. Server response: 220 SNPP ready\r";

// Joins a scripted server to the plugin's fake host. By default the server agrees to everything,
// so a test only scripts the replies it is about.
class SnppConversationTest : public PluginTest {
 protected:
  // The calls are cleared after the menu is opened, so that box 0 in a test is the conversation's
  // first box.
  SnppConversationTest() {
    host->OpenFromMenu();
    host->ClearCalls();
    server.Greet(Reply::Text("220 SNPP ready\r\n"));
    server.On("QUIT", Reply::Final("221 Goodbye\r\n"));
    // Answers whatever has no rule of its own, so a dialogue runs through to QUIT unless a test
    // adds a rule that stops it.
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }

  // The least that makes a page. Preamble and sign are left out, which is why most expected
  // messages read "MESS  Hello " with a blank on either side of the text.
  SnppValues Values() const {
    SnppValues values;
    values.pager_ids = "101";
    values.host = server.host();
    values.port = server.port();
    values.timeout = 2000;  // the pauses are not real; replies come long before
    values.text = "Hello";
    return values;
  }

  // Holds the conversation and waits until the server has seen it end.
  std::string Run(const SnppValues& values) {
    SnppConversation(values, "", results);
    // Received() is read only after the connections have closed, or the last commands might still
    // be missing from it. Connections count from 0, so the latest is Connections() - 1; Run()
    // therefore needs a conversation that does connect.
    EXPECT_TRUE(server.WaitForClosed(server.Connections()));
    return server.Received(server.Connections() - 1);
  }

  // The outcome of each page so far.
  std::vector<Outcome> Outcomes() const {
    // The pages of all runs within a test add up here, since Run() writes to the fixture's one
    // `results`.
    std::vector<Outcome> outcomes;
    for (const PageResult& page : results.pages()) outcomes.push_back(page.verdict.outcome);
    return outcomes;
  }

  SendResults results{"snpp", false};

  ScriptServer server;
};

// Fills in the optional steps except login and queueing, which fixes their order on the wire, in
// the log and in the boxes.
TEST_F(SnppConversationTest, AFullDialogueByteForByteWithItsLogLines) {
  SnppValues values = Values();
  values.pager_ids = "101,102";
  values.hold_until = "0512251200";
  values.coverage = 3;
  values.subject = "Hi there";
  values.caller_id = "5551234";
  values.preamble = "From desk:";
  values.sign = "-- Ann";
  // All pages come first, then the options, then the message; preamble, text and sign are joined
  // by single blanks.
  EXPECT_EQ(Run(values),
            "PAGE 101\r\nPAGE 102\r\nHOLD 0512251200\r\nCOVER 3\r\nSUBJ Hi there\r\nCALLERID 5551234\r\n"
            "MESS From desk: Hello -- Ann\r\nSEND\r\nQUIT\r\n");
  // One line per step and then one result per page. The QUIT line starts with a blank in place of
  // a tree prefix.
  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{
                                  kGreeting,
                                  kInner + "PAGE 101. Server response: 250 OK\r",
                                  kInner + "PAGE 102. Server response: 250 OK\r",
                                  kInner + "HOLD 0512251200. Server response: 250 OK\r",
                                  kInner + "COVER 3. Server response: 250 OK\r",
                                  kInner + "SUBJ Hi there. Server response: 250 OK\r",
                                  kInner + "CALLERID 5551234. Server response: 250 OK\r",
                                  kInner + "MESS From desk: Hello -- Ann. Server response: 250 OK\r",
                                  kInner + "SEND. Server response: 250 OK\r",
                                  " QUIT. Server response: 221 Goodbye\r",
                                  kClosing + "Result for 101: accepted",
                                  kClosing + "Result for 102: accepted",
                              }));
  EXPECT_EQ(Outcomes(), (std::vector<Outcome>{Outcome::kAccepted, Outcome::kAccepted}));
  auto boxes = host->CallsOf(HostCall::kMessage);
  // One box with a title alone, one for connecting and nine for the steps from PAGE 101 to QUIT,
  // which puts step n, counted from 1, at index n + 1.
  ASSERT_EQ(boxes.size(), 11u);
  EXPECT_EQ(boxes[0]->texts, std::vector<std::string>{host->Msg(MStatusTitle)});
  EXPECT_EQ(boxes[1]->texts[1], "Connecting to SMPP server");
  EXPECT_EQ(boxes[2]->texts[1], "PAGE 101");
  EXPECT_EQ(boxes[10]->texts[1], "QUIT");
  // The box shows the reply with its full line end, where the log line above keeps only the \r.
  EXPECT_EQ(boxes[10]->texts[3], "221 Goodbye\r\n");
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>(11, 2000));  // (9 steps + 2) pauses
}

// Shows what counts as given: an empty string or a coverage of -1 leaves its step or part out,
// while a blank, a 0 or another negative number is sent as it stands.
TEST_F(SnppConversationTest, OnlyTheStepsThatAreGivenAreSent) {
  // Empty items between commas are dropped but blanks are not trimmed: ",101,, 102 ," gives PAGE
  // 101 and PAGE with " 102 ". With no item left there is no PAGE, yet MESS still goes. The two
  // joining blanks are sent even when preamble and sign are empty, so a preamble and sign of one
  // blank each give two blanks on either side of Hello, after the one that follows MESS.
  const struct {
    const char* name;
    std::string ids;
    int coverage;
    std::string preamble, sign;
    std::string expected;
  } cases[] = {
      {"empty items and blanks", ",101,, 102 ,", -1, "", "", "PAGE 101\r\nPAGE  102 \r\nMESS  Hello \r\n"},
      {"no item at all", ",,", -1, "", "", "MESS  Hello \r\n"},
      {"coverage 0", "7", 0, "P", "", "PAGE 7\r\nCOVER 0\r\nMESS P Hello \r\n"},
      {"a negative coverage", "7", -12, "", "S", "PAGE 7\r\nCOVER -12\r\nMESS  Hello S\r\n"},
      {"blanks only are given", " ", -1, " ", " ", "PAGE  \r\nMESS   Hello  \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnppValues values = Values();
    values.pager_ids = c.ids;
    values.coverage = c.coverage;
    values.preamble = c.preamble;
    values.sign = c.sign;
    EXPECT_EQ(Run(values), c.expected + "SEND\r\nQUIT\r\n");
  }
  // The calls are not cleared between the cases, so this covers all of them.
  EXPECT_TRUE(host->Warnings().empty());
}

// The request is repeated for each page. A 5xx to it ends the asking for the rest of the
// conversation, a 4xx does not, and neither is held against the pages.
TEST_F(SnppConversationTest, AQueuedPageAsksForItBeforeEachPageAfterTheLogin) {
  const struct {
    const char* name;
    std::string login;
    Reply site;  // the server's answer to SITE
    std::string sent;
  } cases[] = {
      {"queued", "alice", Reply::Text("250 Job queued\r\n"),
       "LOGI alice\r\nSITE JQUEUE yes\r\nPAGE 101\r\nSITE JQUEUE yes\r\nPAGE 102\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n"},
      {"a server that knows no SITE: the pages go on without it", "", Reply::Text("500 Unknown command\r\n"),
       "SITE JQUEUE yes\r\nPAGE 101\r\nPAGE 102\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n"},
      {"one that refuses it for now is asked again", "", Reply::Text("450 Not now\r\n"),
       "SITE JQUEUE yes\r\nPAGE 101\r\nSITE JQUEUE yes\r\nPAGE 102\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a server of its own, because the answer to SITE differs from case to case.
    ScriptServer queueing;
    queueing.On("SITE", c.site);
    queueing.On("SEND", Reply::Text("250 Message queued; job 7\r\n"));
    queueing.On("QUIT", Reply::Final("221 Goodbye\r\n"));
    queueing.Otherwise(Reply::Text("250 OK\r\n"));
    SnppValues values = Values();
    values.port = queueing.port();
    values.pager_ids = "101,102";
    values.login = c.login;
    values.queue = true;
    SendResults got{"snpp", false};
    SnppConversation(values, "", got);
    ASSERT_TRUE(queueing.WaitForClosed());
    EXPECT_EQ(queueing.Received(), c.sent);
    ASSERT_EQ(got.pages().size(), 2u);
    // Pages count as accepted even where SITE was refused, as PAGE, MESS and SEND were all taken.
    for (const PageResult& page : got.pages()) EXPECT_EQ(page.verdict.outcome, Outcome::kAccepted);
  }
}

// A failed lookup ends the conversation before anything is sent, and each page still gets its own
// result with that cause.
TEST_F(SnppConversationTest, ANameThatDoesNotResolveIsSaidSoAndThePagesAreNotSent) {
  FakeNetwork network;
  network.script.unresolved = true;
  // Has to come before the conversation: from here on the fake network answers, and the lookup
  // fails without a real name server being asked.
  UsePlatform({.network = &network});
  SnppValues values = Values();
  values.host = "pager.example.test";
  values.port = 444;
  values.pager_ids = "101,102";
  SnppConversation(values, "", results);
  // One warning for the conversation, not one for each page.
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrUnresolved)});
  const auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.back()->texts[2], "Server: pager.example.test, port 444");
  ASSERT_EQ(results.pages().size(), 2u);
  for (const PageResult& page : results.pages()) {
    EXPECT_EQ(page.verdict.outcome, Outcome::kNotSent);
    EXPECT_EQ(page.verdict.cause, Cause::kUnresolved);
  }
  // The result names the host, so the log alone tells which name failed.
  EXPECT_EQ(host->LogTexts().back(), kClosing + "Result for 102: not sent (cannot resolve pager.example.test)");
  EXPECT_EQ(network.script.Alive(), 0);
}

// The password follows the id in each PAGE command, while boxes and log show the command without
// it.
TEST_F(SnppConversationTest, ThePasswordGoesOnTheWireOnly) {
  SnppValues values = Values();
  values.pager_ids = "101,102";
  values.password = "s3cr3t";
  EXPECT_EQ(Run(values), "PAGE 101 s3cr3t\r\nPAGE 102 s3cr3t\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(host->ReadLog().find("s3cr3t"), std::string::npos);
  for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
    for (const std::string& text : box->texts) EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
  }
  EXPECT_EQ(host->LogTexts()[2], kInner + "PAGE 102. Server response: 250 OK\r");
}

// This is login_password, which goes with LOGI; the `password` of the test above goes with PAGE.
TEST_F(SnppConversationTest, ALoginComesFirstWithItsPasswordOnTheWireOnly) {
  const struct {
    const char* name;
    std::string login, password;
    std::string login_line;  // sent before the first PAGE
    std::string first_step;  // what the box and the log show of the first step
  } cases[] = {
      {"a name alone", "root", "", "LOGI root\r\n", "LOGI root"},
      {"a name and its password", "alice", "s3cr3t", "LOGI alice s3cr3t\r\n", "LOGI alice"},
      // Without a name nothing changes on the wire, a password or not.
      {"a password without a name", "", "s3cr3t", "", "PAGE 101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and calls are emptied for each case, since the indexes used below count from the start
    // of one conversation.
    std::remove(host->LogPath().c_str());
    host->ClearCalls();
    SnppValues values = Values();
    values.login = c.login;
    values.login_password = c.password;
    EXPECT_EQ(Run(values), c.login_line + "PAGE 101\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n");
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], kInner + c.first_step + ". Server response: 250 OK\r");
    EXPECT_EQ(host->ReadLog().find("s3cr3t"), std::string::npos);
    const std::vector<const HostCall*> boxes = host->CallsOf(HostCall::kMessage);
    for (const HostCall* box : boxes) {
      for (const std::string& text : box->texts) EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    }
    // The first step's own status box follows the greeting's.
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[2]->texts[1], c.first_step);
  }
  // Three cases with one page each, gathered in the fixture's `results`.
  EXPECT_EQ(Outcomes(), std::vector<Outcome>(3, Outcome::kAccepted));
}

// A login that fails settles the verdict for all pages, whatever the server says to them
// afterwards.
TEST_F(SnppConversationTest, ALoginThatIsNotTakenDecidesEveryPage) {
  // After 550 the dialogue goes on and both pages get a 250, yet the result stays with LOGI, since
  // the first refusal decides. After a 421 or no reply at all nothing more is sent, not even QUIT.
  const struct {
    Reply reply;
    Outcome outcome;
    std::string result;  // for each page, after its id
    std::string sent;
  } cases[] = {
      {Reply::Text("550 Login incorrect.\r\n"), Outcome::kRefusedPermanent,
       ": refused for good (LOGI: 550 Login incorrect.)",
       "LOGI alice pw\r\nPAGE 101\r\nPAGE 102\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n"},
      // 421: the server closes the conversation, so nothing more is said.
      {Reply::Text("421 Too many users\r\n"), Outcome::kRefusedTemporary,
       ": refused for now (LOGI: 421 Too many users)", "LOGI alice pw\r\n"},
      {Reply::Never(), Outcome::kNotSent, ": not sent (no reply to LOGI)", "LOGI alice pw\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    ScriptServer refusing;
    refusing.On("LOGI", c.reply);
    refusing.On("QUIT", Reply::Final("221 Goodbye\r\n"));
    refusing.Otherwise(Reply::Text("250 OK\r\n"));
    SendResults got{"snpp", false};
    SnppValues values = Values();
    values.port = refusing.port();
    // Kept short because the case without a reply really waits this long.
    values.timeout = 200;
    values.pager_ids = "101,102";
    values.login = "alice";
    values.login_password = "pw";
    std::remove(host->LogPath().c_str());
    SnppConversation(values, "", got);
    ASSERT_TRUE(refusing.WaitForClosed());
    EXPECT_EQ(refusing.Received(), c.sent);
    ASSERT_EQ(got.pages().size(), 2u);
    const std::vector<std::string> log = host->LogTexts();
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(got.pages()[k].verdict.outcome, c.outcome);
      // The last two lines are the results in page order: size - 2 + k is page 101 for k = 0 and
      // page 102 for k = 1.
      EXPECT_EQ(log[log.size() - 2 + k], kClosing + "Result for " + (k == 0 ? "101" : "102") + c.result);
    }
  }
}

// Servers that answer in pieces, in several lines or out of turn decide as
// one that sends each reply whole at once.
TEST_F(SnppConversationTest, RepliesDecideAsWholeHoweverTheyCome) {
  // The full dialogue. Cases that break off expect a part of it.
  const std::string all = "PAGE 101\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n";
  // A line with a hyphen after its code continues the reply and the one with a blank ends it, so
  // "250-", "250-", "554 " counts as 554. A second reply to MESS ends the conversation before
  // SEND, as that spare 250 would otherwise be taken for SEND's answer. Trouble before SEND means
  // not sent; an unusable reply to SEND leaves the outcome unknown, because the server may have
  // taken the page already.
  const struct {
    const char* name;
    Reply greeting;
    std::vector<std::pair<std::string, Reply>> replies;
    std::string sent;
    Outcome outcome;
    std::string result;
  } cases[] = {
      {"a greeting of two lines apart and SEND refused",
       Reply{{{0, "220-Welcome to the pager gateway\r\n"}, {300, "220 ready\r\n"}}, {}, false},
       {{"SEND", Reply::Text("554 Delivery failed\r\n")}}, all, Outcome::kRefusedPermanent,
       "refused for good (SEND: 554 Delivery failed)"},
      {"SEND refused in the last line of several, in pieces", Reply::Text("220 ready\r\n"),
       {{"SEND", Reply{{{0, "250-Message"}, {200, " queued\r\n250-for"}, {200, " sending\r\n554 but not\r\n"}},
                       {}, false}}},
       all, Outcome::kRefusedPermanent, "refused for good (SEND: 554 but not)"},
      {"two replies to MESS: SEND never goes", Reply::Text("220 ready\r\n"),
       {{"MESS", Reply::Text("250 OK\r\n250 OK\r\n")}}, "PAGE 101\r\nMESS  Hello \r\n", Outcome::kNotSent,
       "not sent (unasked data after MESS)"},
      {"a server that speaks before it is asked", Reply::Text("220 ready\r\n250 Message sent\r\n"), {}, "",
       Outcome::kNotSent, "not sent (unasked data after the greeting)"},
      {"421 in the middle", Reply::Text("220 ready\r\n"), {{"MESS", Reply::Text("421 Closing\r\n")}},
       "PAGE 101\r\nMESS  Hello \r\n", Outcome::kRefusedTemporary, "refused for now (MESS: 421 Closing)"},
      {"5,000 continuation lines to SEND", Reply::Text("220 ready\r\n"),
       {{"SEND", Reply::Text([] {
           // Built by a lambda called on the spot: 5000 lines of 12 bytes make 60,000 bytes before
           // the closing 250 OK. That is over what the conversation reads for one reply, so the
           // good last line does not count. The expected text is `all` without its last 6 bytes,
           // which are QUIT and its line end.
           std::string lines;
           for (int n = 0; n < 5000; ++n) lines += "250-queued\r\n";
           return lines + "250 OK\r\n";
         }())}},
       all.substr(0, all.size() - 6), Outcome::kUnknown, "unknown (reply too long to SEND)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer peer;
    peer.Greet(c.greeting);
    // The case's own rules; what they leave open gets the 250 set below.
    for (const auto& [prefix, reply] : c.replies) peer.On(prefix, reply);
    peer.On("QUIT", Reply::Final("221 Goodbye\r\n"));
    peer.Otherwise(Reply::Text("250 OK\r\n"));
    SendResults got{"snpp", false};
    SnppValues values = Values();
    values.port = peer.port();
    SnppConversation(values, "", got);
    ASSERT_TRUE(peer.WaitForClosed());
    EXPECT_EQ(peer.Received(), c.sent);
    ASSERT_EQ(got.pages().size(), 1u);
    EXPECT_EQ(got.pages()[0].verdict.outcome, c.outcome);
    // The log is not removed between the cases, so only its last line belongs to this one for
    // certain.
    EXPECT_EQ(host->LogTexts().back(), kClosing + "Result for 101: " + c.result);
  }
}

// A 5xx to a page or to SEND goes into the results, but the remaining steps are still sent.
TEST_F(SnppConversationTest, ErrorRepliesDoNotStopTheDialogue) {
  // The rule holds the whole command start, so PAGE 101 falls through to the default 250.
  server.On("PAGE 666", Reply::Text("550 Error, Invalid Pager ID\r\n"));
  server.On("SEND", Reply::Text("554 Error, failed\r\n"));
  SnppValues values = Values();
  values.pager_ids = "666,101";
  EXPECT_EQ(Run(values), "PAGE 666\r\nPAGE 101\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n");
  auto log = host->LogTexts();
  // The greeting, five steps and two results.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[1], kInner + "PAGE 666. Server response: 550 Error, Invalid Pager ID\r");
  EXPECT_EQ(log[4], kInner + "SEND. Server response: 554 Error, failed\r");
  // Each page is refused by the first reply that refuses it.
  EXPECT_EQ(log[6], kClosing + "Result for 666: refused for good (PAGE: 550 Error, Invalid Pager ID)");
  // Page 101 was taken, so the refusal of SEND decides it. Page 666 keeps its earlier 550 although
  // SEND failed for it as well.
  EXPECT_EQ(log[7], kClosing + "Result for 101: refused for good (SEND: 554 Error, failed)");
  EXPECT_TRUE(host->Warnings().empty());
}

// Silence ends the conversation at once: the second PAGE and QUIT are not sent, and both pages get
// the cause of the first.
TEST_F(SnppConversationTest, NoReplyStopsWithMsg30AndSendsNothingMore) {
  server.On("PAGE", Reply::Never());
  SnppValues values = Values();
  // The wait for the missing reply is a real one, so it is kept short.
  values.timeout = 40;
  values.pager_ids = "101,102";
  EXPECT_EQ(Run(values), "PAGE 101\r\n");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoReply)});
  // The unanswered PAGE has no line of its own. The error line stands in its place, with a label
  // that differs from the text of the warning box.
  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{kGreeting, host->ErrorLogLine(MTimeoutLabel),
                                                        kClosing + "Result for 101: not sent (no reply to PAGE)",
                                                        kClosing + "Result for 102: not sent (no reply to PAGE)"}));
}

// The conversation is called directly because Run() would look for a connection that the server
// never had.
TEST_F(SnppConversationTest, ARefusedConnectionIsMsg31) {
  SnppValues values = Values();
  values.port = UnusedPort();
  // The second argument is printed after the pager id in the result line, here as "101 2/3".
  SnppConversation(values, "2/3", results);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrConnect)});
  // No connection means no greeting line; the error line comes first.
  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{host->ErrorLogLine(MErrConnect),
                                                        kClosing + "Result for 101 2/3: not sent (no connection)"}));
}

// Esc takes effect between steps: the reply to the running one is still read and logged, then
// nothing more is sent, QUIT included.
TEST_F(SnppConversationTest, EscStopsAfterTheStepWithMsg32AndNothingLoggedForIt) {
  // Presses Esc while the box for PAGE 101 is on show, which puts it in the middle of a known
  // step. The size check is needed because the first box has a title and no second text.
  host->on_call = [&](const HostCall& call) {
    if (call.kind == HostCall::kMessage && call.texts.size() > 1 && call.texts[1] == "PAGE 101") {
      console.PressEsc();
    }
  };
  SnppValues values = Values();
  values.pager_ids = "101,102";
  EXPECT_EQ(Run(values), "PAGE 101\r\n");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrAborted)});
  // Unlike a timeout, an abort writes no error line; the cause appears only in the results.
  EXPECT_EQ(host->LogTexts(),
            (std::vector<std::string>{kGreeting, kInner + "PAGE 101. Server response: 250 OK\r",
                                      kClosing + "Result for 101: not sent (Esc after PAGE)",
                                      kClosing + "Result for 102: not sent (Esc after PAGE)"}));
}

// Puts a command after a line break in the values. Sent as they are, these would reach the server
// as commands of their own.
TEST_F(SnppConversationTest, LineBreaksInValuesBecomeBlanksEverywhere) {
  SnppValues values = Values();
  // There is no comma in it, so this is one pager id and gives one PAGE and one result.
  values.pager_ids = "101\r\nPAGE 999";
  values.password = "pw\nSEND";
  values.hold_until = "0512\r\n";
  values.subject = "a\rb";
  values.caller_id = "\n5";
  values.preamble = "P\r\nQUIT";
  values.text = "line one\r\nSEND\r\nline two";
  values.sign = "S\n";
  values.login = "root\r\nPAGE 1";
  values.login_password = "x\nSEND";
  // Each \r and each \n becomes a blank of its own, so a pair leaves two: "101\r\nPAGE 999" turns
  // into "101  PAGE 999", while "a\rb" becomes "a b". The length of a value stays the same.
  const std::string expected =
      "LOGI root  PAGE 1 x SEND\r\nPAGE 101  PAGE 999 pw SEND\r\nHOLD 0512  \r\nSUBJ a b\r\nCALLERID  5\r\n"
      "MESS P  QUIT line one  SEND  line two S \r\nSEND\r\nQUIT\r\n";
  EXPECT_EQ(Run(values), expected);
  auto log = host->LogTexts();
  ASSERT_EQ(log.size(), 10u);  // one line per step and the result: nothing in a value broke a line
  // The login password is missing here, and the page's in the next line, as in the tests with
  // clean values.
  EXPECT_EQ(log[1], kInner + "LOGI root  PAGE 1. Server response: 250 OK\r");
  EXPECT_EQ(log[2], kInner + "PAGE 101  PAGE 999. Server response: 250 OK\r");
  // The blank before the full stop is the line break at the end of the sign.
  EXPECT_EQ(log[6], kInner + "MESS P  QUIT line one  SEND  line two S . Server response: 250 OK\r");
  for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
    if (box->texts.size() > 1) {
      // Only the command's text is held to this; the reply in the same box may end in \r\n.
      EXPECT_EQ(box->texts[1].find_first_of("\r\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velqo::testing
