// The WCTP send form, opened as the host opens it, posting to a loopback
// carrier over HTTPS (a test authority trusted through its file) and plain
// HTTP: what the carrier received, the log, the boxes, the results and the
// outbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/outbox.h"
#include "plugin/open_plugin.h"
#include "plugin/routes.h"
#include "settings/settings.h"
#include "support/dialog_layouts.h"
#include "support/fake_dialup.h"
#include "support/outbox_pages.h"
#include "support/plugin_fixture.h"
#include "support/scoped_env.h"
#include "support/wctp_server.h"
#include "support/wctp_structure.h"
#include "wctp/wctp_dialog.h"

namespace velqo::testing {
namespace {

// "Привет" in CP866 and in UTF-8, with markup that must be escaped.
const std::string kText866 = "\x8F\xE0\xA8\xA2\xA5\xE2 <db1> & \"more\"";
// Besides the angle brackets and the ampersand the text has double quotes, which must come through
// unchanged in the document and are also written as they are in the log's summary line.
const std::string kTextUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 <db1> & \"more\"";
// Tests search the log, the boxes and the user's files for this string, so it has to be one that
// would not turn up there by chance.
const std::string kCode = "Zq9code";
const std::string kSender = "noc@example.net";
// The fake clock's time, as a message id starts with it.
const std::string kIdStem = "20000305140709-";

// Each test queues the answers a user would give, opens the plug-in, and then compares four
// records of the run: the server's requests, the host's calls and log, LastRunOutput() and the
// outbox. The server is shared by the suite, so requests are counted from seen_.
class WctpFormTest : public PluginTest {
 protected:
  static void SetUpTestSuite() { server_ = new WctpServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  WctpFormTest() : seen_(server_->Requests().size()) {
    dialer.connections = 1;  // a dial-up connection is up: the dial-up check passes
    // The fakes are members of this fixture, already built when the constructor's body runs. Tests
    // set their results before a send and read their calls after it.
    UsePlatform({.remote_access = &dialer, .pinger = &pinger});
  }

  const WctpServer& server() const { return *server_; }

  // The dialog as a user fills it for the carrier at `url`; waits short
  // enough for a carrier that never answers, no pause.
  DialogAnswer Filled(const std::string& url, const std::string& ids = "1001") const {
    DialogAnswer answer;
    answer.texts = {{kWctpPagerIds, ids},
                    {kWctpUrl, url},
                    {kWctpSender, kSender},
                    {kWctpCode, kCode},
                    {kWctpTrusted, server().TrustedFile()},
                    {kWctpTimeout, "0"},
                    {kWctpConnect, "2"},
                    {kWctpAnswer, "2"},
                    {kWctpMessage, kText866}};
    // Tests that cancel the dialog set this to -1 instead.
    answer.press = kWctpSendButton;
    return answer;
  }

  // The answer has to be queued first, because the dialog opens and closes within
  // OpenFromCommandLine. Any answer to a later box must be queued before this call too.
  void Send(DialogAnswer answer) {
    host->AnswerDialog(std::move(answer));
    host->OpenFromCommandLine("wctp");
  }

  // The serial is the page's place among all the pages the test has sent, not its place in one
  // send. The first page's id is 20000305140709-1.
  ExpectedPage Expected(const std::string& id, int serial) const {
    ExpectedPage expected;
    expected.sender_id = kSender;
    expected.security_code = kCode;
    expected.message_id = kIdStem + std::to_string(serial);
    expected.recipient_id = id;
    expected.text = kTextUtf8;
    return expected;
  }

  // The requests that arrived since the test began.
  std::vector<CarrierRequest> Arrived() const {
    std::vector<CarrierRequest> all = server().Requests();
    return std::vector<CarrierRequest>(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
  }

  // Opens an outbox of its own, so it sees what the run left in storage. What the call puts in bad
  // is not looked at here.
  std::vector<StoredEntry> Kept() {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    std::vector<BadEntry> bad;
    return OpenedEntries(outbox, &bad);
  }

  // Every byte of every file under the user's folders.
  std::string UserFiles() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user.path())) {
      if (entry.is_regular_file()) all += ReadFile(entry.path().string());
    }
    return all;
  }

  // Every text of every box shown so far.
  std::string BoxTexts() const {
    std::string all;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      // The newline keeps the end of one text and the start of the next from forming a match
      // together.
      for (const std::string& text : box->texts) all += text + "\n";
    }
    return all;
  }

  FakeRemoteAccess dialer;
  FakePinger pinger;

 private:
  static WctpServer* server_;
  std::size_t seen_;
  NoProxyEnv no_proxy_;
};

WctpServer* WctpFormTest::server_ = nullptr;

// The route's item in the main menu: its row in the route table.
int WctpMenuItem() {
  // The row's index serves as the menu position, so moving a route in the table needs no change
  // here. If no row has the verb, the result is -1.
  for (std::size_t i = 0; i < Routes().size(); ++i) {
    if (std::string(Routes()[i].verb) == "wctp") return static_cast<int>(i);
  }
  return -1;
}

// The editor holds 600 characters and the message box is expected to open with the first 511 of
// them.
TEST_F(WctpFormTest, TheDialogOpensInItsKnownState) {
  host->SetEditor({std::string(600, 'x')});
  host->AnswerMenu(WctpMenuItem());
  // An answer with nothing set closes the dialog without pressing Send. It is queued, like the
  // menu choice, before the plug-in opens.
  host->AnswerDialog({});
  host->OpenFromEditor();
  auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  ExpectOpenedAsLaidOut(*dialogs[0], WctpLayout(), *host, std::string(511, 'x'));
  // Closed by Esc: nothing is checked, logged, stored or sent.
  EXPECT_TRUE(host->Warnings().empty());
  EXPECT_TRUE(host->LogTexts().empty());
  EXPECT_TRUE(Arrived().empty());
}

// The first four cases leave several fields wrong at once, and the one error shown gives the
// order: URL missing, ids, message, sender. The fourth also has an ftp URL, which shows that the
// form of the URL is looked at only after the sender.
TEST_F(WctpFormTest, TheFieldsAreCheckedInOrderBeforeAnythingIsSent) {
  const struct {
    std::map<int, std::string> texts;
    int error;
  } cases[] = {
      {{{kWctpUrl, ""}, {kWctpPagerIds, ""}, {kWctpMessage, ""}, {kWctpSender, ""}}, MErrNoWctpUrl},
      {{{kWctpPagerIds, ""}, {kWctpMessage, ""}, {kWctpSender, ""}}, MErrNoPagerId},
      {{{kWctpMessage, ""}, {kWctpSender, ""}}, MErrNoMessage},
      {{{kWctpSender, ""}, {kWctpUrl, "ftp://x"}}, MErrNoWctpSender},
      {{{kWctpUrl, "ftp://127.0.0.1/ok"}}, MErrWctpBadUrl},
      {{{kWctpUrl, "https://"}}, MErrWctpBadUrl},
      {{{kWctpUrl, "127.0.0.1/ok"}}, MErrWctpBadUrl},
      {{{kWctpCut, "0"}}, MErrBadCut},
      {{{kWctpCut, "ten"}}, MErrBadCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The log and the host's calls are emptied for each case, so that the exact comparisons below
    // see one run only.
    std::remove(host->LogPath().c_str());
    host->ClearCalls();
    DialogAnswer answer = Filled(server().Https("/ok"));
    // Lays the case's faults over a form that would otherwise be sent, so nothing else can be the
    // cause of the error.
    for (const auto& [item, text] : c.texts) answer.texts[item] = text;
    Send(answer);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(c.error)});
    EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->ErrorLogLine(c.error)});  // no summary line
    EXPECT_EQ(host->Saves(), 0);
  }
  EXPECT_TRUE(Arrived().empty());
  EXPECT_TRUE(pinger.hosts.empty());
  // Not even the dial-up connections are counted until the fields have passed.
  EXPECT_EQ(dialer.counts, 0);
}

TEST_F(WctpFormTest, OneSubmitRequestPerIdReachesTheCarrierAndOneRefusedIdIsReported) {
  const std::string url = server().Https("/ok?refuse=1002");
  DialogAnswer answer = Filled(url, "1001,1002,1003");
  // The pause in milliseconds. It follows every page, the last one too, hence the three sleeps of
  // 250 further down.
  answer.texts[kWctpTimeout] = "250";
  answer.selected[kWctpPing] = 1;
  Send(answer);

  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 3u);
  const char* ids[] = {"1001", "1002", "1003"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(arrived[i].request_line, "POST /ok?refuse=1002 HTTP/1.1");
    EXPECT_EQ(arrived[i].Header("Content-Type"), "text/xml");
    // Serials run from 1 and the refused page uses up its own, so 1003 goes out with number 3.
    ExpectWctpStructure(arrived[i].body, Expected(ids[i], i + 1), ids[i]);
  }
  EXPECT_EQ(pinger.hosts, std::vector<std::string>{"127.0.0.1"});  // the URL's host
  EXPECT_TRUE(dialer.dials.empty());                              // a connection was up already

  // Ends just before the serial, so that each line below adds its own number and the closing
  // bracket.
  const std::string via = " to " + url + " (sender " + kSender + ", messageID " + kIdStem;
  // One summary line, three lines for each page (posting, response, result) and a closing count
  // make eleven lines. The count 1/3 means one page of the three was not delivered.
  EXPECT_EQ(host->LogTexts(),
            (std::vector<std::string>{
                "[WCTP] To: 1001,1002,1003. Message: \"" + kText866 + "\" via " + url,
                std::string(kLogOpening) + "Posting SubmitRequest for 1001" + via + "1)",
                std::string(kLogInner) + "Carrier response: 200 Accepted - Message queued for 1001",
                std::string(kLogClosing) + "Result for 1001: accepted",
                std::string(kLogOpening) + "Posting SubmitRequest for 1002" + via + "2)",
                std::string(kLogInner) + "Carrier response: 403 Invalid recipientID",
                std::string(kLogClosing) + "Result for 1002: refused for good (SubmitRequest: 403 Invalid recipientID)",
                std::string(kLogOpening) + "Posting SubmitRequest for 1003" + via + "3)",
                std::string(kLogInner) + "Carrier response: 200 Accepted - Message queued for 1003",
                std::string(kLogClosing) + "Result for 1003: accepted",
                host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 1/3",
            }));
  // The box of the answer, then the pause, for each page.
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>(3, 250));
  // Each page has one box while it is being posted and a fuller one once the answer is in. Only
  // the first page's two are compared in full.
  const std::vector<const HostCall*> boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->texts, (std::vector<std::string>{host->Msg(MStatusTitle), "SubmitRequest for 1001"}));
  EXPECT_EQ(boxes[1]->texts, (std::vector<std::string>{host->Msg(MStatusTitle), "SubmitRequest for 1001",
                                                       host->Msg(MServerReplyLine),
                                                       "200 Accepted - Message queued for 1001", kDividerLine,
                                                       host->Msg(MStatusBottom)}));
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_EQ(host->Reports()[0][1], "WCTP 1002: " + host->Msg(MOutcomeRefusedPermanent) +
                                       " (SubmitRequest: 403 Invalid recipientID), " + host->Msg(MFateDropped));
  EXPECT_TRUE(host->Warnings().empty());
  EXPECT_TRUE(Kept().empty());  // refused for good: not kept

  // The run's output lists accepted pages as well as failed ones, in the order they were sent.
  const std::vector<PageResult>& pages = LastRunOutput().pages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].route, "wctp");
  EXPECT_EQ(pages[0].verdict.outcome, Outcome::kAccepted);
  EXPECT_EQ(pages[0].verdict.words, "200 Accepted - Message queued for 1001");
  EXPECT_EQ(pages[1].verdict.outcome, Outcome::kRefusedPermanent);
  EXPECT_EQ(pages[2].verdict.outcome, Outcome::kAccepted);
  // The security code goes to the carrier only.
  EXPECT_EQ(host->ReadLog().find(kCode), std::string::npos);
  EXPECT_EQ(BoxTexts().find(kCode), std::string::npos);
  // DialogItems outlives the dialog, so the code has to be gone from it once the dialog has
  // closed.
  EXPECT_STREQ(DialogItems[kWctpCode].Data, "");
  // One save and one restore for the whole send, not one for each page.
  EXPECT_EQ(host->Saves(), 1);
  EXPECT_EQ(host->Restores(), 1);
  EXPECT_EQ(host->calls().back().kind, HostCall::kMenu);  // the screen came back before the menu
}

// Every way a carrier can answer, or not: the page's result, what became of
// it, the box that said why at the time, and what the carrier received.
TEST_F(WctpFormTest, EveryWayTheCarrierAnswersGivesItsResult) {
  // The outcome says how the page ended and the cause says why. Both are needed: a 601 from the
  // carrier and a rejected certificate are both "not sent", but only the second shows a box.
  struct Case {
    const char* name;
    std::string url;
    std::string trusted;  // "" for the test authority's file
    Outcome outcome;
    Cause cause;
    std::optional<EntryState> kept;  // none: not kept
    int error;                       // the box shown at the time; 0 for none
    std::size_t arrived;
    std::string response;  // the start of the log line after the opening one
  };
  // Pages accepted or refused for good are not kept; those not sent are kept as waiting, and those
  // with an unknown end as unknown. A box appears only where no HTTP answer came: connection lost,
  // time-out, certificate, connect failure or unusable address. Text that isn't XML is still an
  // answer, so it shows none.
  const Case cases[] = {
      {"accepted", server().Https("/ok"), "", Outcome::kAccepted, Cause::kNone, std::nullopt, 0, 1,
       "Carrier response: 200 Accepted"},
      {"the carrier's own trouble", server().Https("/failure/601"), "", Outcome::kNotSent, Cause::kServerWords,
       EntryState::kWaiting, 0, 1, "Carrier response: 601 Carrier says no"},
      {"refused for its content", server().Https("/failure/502"), "", Outcome::kRefusedPermanent,
       Cause::kServerWords, std::nullopt, 0, 1, "Carrier response: 502 Carrier says no"},
      {"HTTP 500", server().Https("/http/500"), "", Outcome::kNotSent, Cause::kServerWords, EntryState::kWaiting, 0,
       1, "Carrier response: HTTP 500"},
      {"not XML", server().Https("/notxml"), "", Outcome::kUnknown, Cause::kUnclearReply, EntryState::kUnknown, 0,
       1, "Carrier response: HTTP 200 without a WCTP answer: Thank you for your page!"},
      {"cut off", server().Https("/cut"), "", Outcome::kUnknown, Cause::kNoReply, EntryState::kUnknown,
       MErrNoReply, 1, "Connection lost after sending: "},
      {"never answers", server().Https("/silent"), "", Outcome::kUnknown, Cause::kNoReply, EntryState::kUnknown,
       MErrNoReply, 1, "No answer in time after sending: "},
      {"another authority", server().OtherAuthority("/ok"), "", Outcome::kNotSent, Cause::kCertificateRejected,
       EntryState::kWaiting, MErrWctpCertificate, 0, "Certificate not trusted, nothing sent: "},
      {"the system's authorities", server().Https("/ok"), "(none)", Outcome::kNotSent,
       Cause::kCertificateRejected, EntryState::kWaiting, MErrWctpCertificate, 0,
       "Certificate not trusted, nothing sent: "},
      {"nothing listens", server().Closed("/ok"), "", Outcome::kNotSent, Cause::kConnectFailed,
       EntryState::kWaiting, MErrConnect, 0, "No connection: "},
      {"no certificates file", server().Https("/ok"), "/nonexistent/ca.pem", Outcome::kNotSent,
       Cause::kUnusableAddress, EntryState::kWaiting, MErrWctpUnusable, 0, "URL or certificates file unusable: "},
      {"plain HTTP", server().Http("/ok"), "", Outcome::kAccepted, Cause::kNone, std::nullopt, 0, 1,
       "Carrier response: 200 Accepted"},
  };
  int serial = 0;  // every case takes the next message id
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases that post nothing take a number too. "Plain HTTP" is the twelfth case, so its document
    // carries 20000305140709-12 although several cases before it never reached the server.
    ++serial;
    Outbox outbox;
    ASSERT_TRUE(outbox.Open());
    std::vector<BadEntry> bad;
    // Removes what the case before kept, so that the count below is this case's alone.
    for (const StoredEntry& stored : OpenedEntries(outbox, &bad)) outbox.Remove(stored.file);
    std::remove(host->LogPath().c_str());
    host->ClearCalls();
    const std::size_t before = Arrived().size();
    DialogAnswer answer = Filled(c.url);
    // Button 1 is Send and button 0 is Cancel. The answer is queued for the plain HTTP case alone,
    // because with the other URLs no question is asked.
    if (c.url.rfind("http://", 0) == 0) host->AnswerButton(1);  // Send, though the code goes in clear
    if (c.trusted == "(none)") {
      answer.texts[kWctpTrusted] = "";
    } else if (!c.trusted.empty()) {
      answer.texts[kWctpTrusted] = c.trusted;
    }
    Send(answer);

    ASSERT_EQ(LastRunOutput().pages.size(), 1u);
    const PageResult& page = LastRunOutput().pages[0];
    EXPECT_EQ(page.verdict.outcome, c.outcome);
    EXPECT_EQ(page.verdict.cause, c.cause);
    EXPECT_EQ(page.verdict.command, "SubmitRequest");
    EXPECT_EQ(host->Warnings(), c.error == 0 ? std::vector<std::string>{} : std::vector<std::string>{host->Msg(c.error)});
    if (c.error != 0) {
      // The line under the text says which carrier.
      const HostCall* box = nullptr;
      for (const HostCall* call : host->CallsOf(HostCall::kMessage)) {
        // The warning is picked out by its flag and by the text after the title, since the status
        // boxes are in the same list.
        if (call->flags == FMSG_WARNING && call->texts[1] == host->Msg(c.error)) box = call;
      }
      ASSERT_NE(box, nullptr);
      ASSERT_EQ(box->texts.size(), 4u);
      // Compared only up to the label before the port, since the port depends on where the server
      // listens.
      EXPECT_EQ(box->texts[2].rfind(host->Msg(MDetailServer) + "127.0.0.1" + host->Msg(MDetailPort), 0), 0u)
          << box->texts[2];
    }
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2].rfind(std::string(kLogInner) + c.response, 0), 0u) << log[2];
    const std::string result = std::string(kLogClosing) + "Result for 1001: " + OutcomeLogText(page.verdict);
    // Searched for in the whole log because its place is not the same in every case.
    EXPECT_NE(std::find(log.begin(), log.end(), result), log.end()) << result;
    // This outbox was opened before the send, and reading its entries again shows what the run
    // added.
    const std::vector<StoredEntry> kept = OpenedEntries(outbox, &bad);
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(kept[0].entry.route, "wctp");
      EXPECT_EQ(kept[0].entry.state, *c.kept);
      EXPECT_EQ(kept[0].entry.values.Get("security_code"), kCode);  // sealed in its file, opened here
    }
    // A page counts as needing a report whenever Delivered() is false for its outcome.
    EXPECT_EQ(host->Reports().size(), Delivered(c.outcome) ? 0u : 1u);
    const std::vector<CarrierRequest> arrived = Arrived();
    ASSERT_EQ(arrived.size() - before, c.arrived);
    if (c.arrived == 1) ExpectWctpStructure(arrived.back().body, Expected("1001", serial), c.name);
  }
  EXPECT_EQ(UserFiles().find(kCode), std::string::npos);  // never in the clear in a file of the user's
}

TEST_F(WctpFormTest, APlainHttpUrlIsWarnedOfInItsStatusBoxAndLogLine) {
  // The stored code would go in clear: a box asks, Cancel first. Cancel sends nothing.
  Send(Filled(server().Http("/ok")));
  EXPECT_TRUE(Arrived().empty());
  std::vector<const HostCall*> boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->texts, (std::vector<std::string>{host->Msg(MFormTitle), host->Msg(MWctpCodeUnencrypted),
                                                       host->Msg(MCancelButton), host->Msg(MSendButton)}));
  EXPECT_EQ(boxes[0]->buttons, 2);
  // Cancel ends the run before any page has a result, so there is nothing to report or to keep.
  EXPECT_TRUE(LastRunOutput().pages.empty());

  host->ClearCalls();
  // Buttons are counted from 0 in the order of the box's last two texts: Cancel is 0 and Send is
  // 1.
  host->AnswerButton(1);
  Send(Filled(server().Http("/ok")));
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_NE(Arrived()[0].body.find(kCode), std::string::npos);
  boxes = host->CallsOf(HostCall::kMessage);
  // The question, the box for posting and the box for the answer.
  ASSERT_GE(boxes.size(), 3u);
  boxes.erase(boxes.begin());  // the question
  for (int i = 0; i < 2; ++i) {
    ASSERT_GE(boxes[i]->texts.size(), 3u);
    // Over HTTPS the posting box has only two texts, the title and the operation with its id. Over
    // plain HTTP the notice comes right after them in both boxes.
    EXPECT_EQ(boxes[i]->texts[2], host->Msg(MWctpPlainHttp));
  }
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_GE(log.size(), 2u);
  // The notice ends the posting line, after the bracket that closes the sender and the message id.
  EXPECT_TRUE(log[1].ends_with("), not encrypted (plain HTTP)")) << log[1];
}

TEST_F(WctpFormTest, CutMessagesGoPartByPartToEachIdInTurn) {
  // The empty id between the commas is skipped, which leaves two ids with three parts each, six
  // requests.
  DialogAnswer answer = Filled(server().Https("/ok"), "1001,,1002");
  answer.texts[kWctpMessage] = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  answer.texts[kWctpCut] = "10";
  answer.selected[kWctpReverse] = 1;
  Send(answer);
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 6u);
  // Cut at 10, the 25 characters give ABCDEFGHIJ, KLMNOPQRST and UVWXY. Reversed, the last piece
  // goes first, but the numbers follow the order of sending, so it is marked 1/3. The mark comes
  // on top of the limit: the second text is 14 characters long.
  const char* parts[] = {"1/3 UVWXY", "2/3 KLMNOPQRST", "3/3 ABCDEFGHIJ"};
  for (int i = 0; i < 6; ++i) {
    // The first id gets all its parts before the second id begins, and the serial runs on from 3
    // to 4 between them.
    ExpectedPage expected = Expected(i < 3 ? "1001" : "1002", i + 1);
    expected.text = parts[i % 3];
    ExpectWctpStructure(arrived[i].body, expected, "page " + std::to_string(i));
  }
  const std::vector<PageResult>& pages = LastRunOutput().pages;
  ASSERT_EQ(pages.size(), 6u);
  // Index 4 is the second page of the second id, since 4 = 3 + 1, hence part 2/3.
  EXPECT_EQ(pages[4].pager_id, "1002");
  EXPECT_EQ(pages[4].part, "2/3");
}

// The fake clock is not moved between the two runs, so the ids share their time and can differ
// only in the serial, which therefore has to go on from one run to the next.
TEST_F(WctpFormTest, MessageIdsDoNotRepeatAcrossSendsInTheSameSecond) {
  std::set<std::string> ids;
  for (int run = 0; run < 2; ++run) Send(Filled(server().Https("/ok"), "1001,1002"));
  for (const CarrierRequest& request : Arrived()) {
    const std::size_t at = request.body.find("messageID=\"");
    ASSERT_NE(at, std::string::npos);
    // The opening messageID=" is 11 characters long, so the search for the closing quote starts
    // just past the opening one. The set drops duplicates, so two runs of two pages must leave
    // four entries.
    ids.insert(request.body.substr(at, request.body.find('"', at + 11) - at));
  }
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(WctpFormTest, ATransientClientSendsNoAccountOfItsOwn) {
  DialogAnswer answer = Filled(server().Https("/client"));
  // The answer sets each radio button by itself, so the one chosen at opening has to be switched
  // off when the other is switched on.
  answer.selected[kWctpSubmitRequest] = 0;
  answer.selected[kWctpClientMessage] = 1;
  answer.selected[kWctpVersion1r3] = 0;
  answer.selected[kWctpVersion1r1] = 1;
  answer.selected[kWctpDoctype] = 1;
  Send(answer);
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 1u);
  ExpectedPage expected = Expected("1001", 1);
  expected.client = true;
  // This operation sends neither the code nor a message id, although the form was filled with a
  // code.
  expected.security_code.clear();
  expected.message_id.clear();
  expected.version = "wctp-dtd-v1r1";
  ExpectWctpStructure(arrived[0].body, expected, "client");
  EXPECT_NE(arrived[0].body.find("<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/wctp-dtd-v1r1.dtd\">"),
            std::string::npos);
  EXPECT_EQ(arrived[0].body.find(kCode), std::string::npos);
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kAccepted);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.command, "SubmitClientMessage");
}

TEST_F(WctpFormTest, EscStopsTheSendAndKeepsWhatWasNotPosted) {
  // The key is waiting before the send begins, yet the first page still goes out and is accepted;
  // the stop takes effect before the second.
  console.PressEsc();
  Send(Filled(server().Https("/ok"), "1001,1002,1003"));
  EXPECT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrAborted)});
  const std::vector<PageResult>& pages = LastRunOutput().pages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].verdict.outcome, Outcome::kAccepted);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(pages[i].verdict.outcome, Outcome::kNotSent);
    // The cause sets these pages apart from those that failed on the way to the carrier. Like them
    // they are kept, which gives the two entries below.
    EXPECT_EQ(pages[i].verdict.cause, Cause::kAborted);
  }
  EXPECT_EQ(Kept().size(), 2u);
}

TEST_F(WctpFormTest, TheSecurityCodeIsKeptProtectedAndOffersItselfNextTime) {
  Send(Filled(server().Https("/ok")));
  // Sending the form stores the code, and it is read back here through the same protected setting
  // that the next opening uses.
  EXPECT_EQ(LoadProtectedSetting(kWctpCodeValue).text, kCode);
  EXPECT_EQ(UserFiles().find(kCode), std::string::npos);

  // The next opening holds it, masked; a Cancel changes nothing.
  host->ClearCalls();
  // The cancelled form holds another code, so a store made on Cancel would show as "other" below.
  DialogAnswer cancelled = Filled(server().Https("/ok"));
  cancelled.texts[kWctpCode] = "other";
  cancelled.press = -1;
  Send(cancelled);
  const std::vector<const HostCall*> dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  // Reads the items as they were at the moment of opening; the live table is checked next and must
  // be blank again.
  EXPECT_STREQ(dialogs[0]->opened[kWctpCode].Data, kCode.c_str());
  EXPECT_STREQ(DialogItems[kWctpCode].Data, "");
  EXPECT_EQ(LoadProtectedSetting(kWctpCodeValue).text, kCode);

  // Emptied and sent: none is kept, none is sent.
  DialogAnswer emptied = Filled(server().Https("/ok"));
  emptied.texts[kWctpCode] = "";
  Send(emptied);
  const ProtectedSetting emptied_code = LoadProtectedSetting(kWctpCodeValue);
  EXPECT_EQ(emptied_code.text, "");
  // An emptied code must read as no code and not as a damaged one, which would bring up a warning
  // at the next opening.
  EXPECT_FALSE(emptied_code.unreadable);
  ASSERT_FALSE(Arrived().empty());
  // The attribute is left out altogether instead of being sent with an empty value.
  EXPECT_EQ(Arrived().back().body.find("securityCode"), std::string::npos);
}

TEST_F(WctpFormTest, AStoredCodeThatCannotBeReadIsReportedBeforeTheDialogOpensWithout) {
  {
    // The braces close the key before the plug-in opens and reads the setting.
    std::unique_ptr<platform::RegistryKey> key =
        platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite);
    ASSERT_TRUE(key);
    // Three bytes that are not a stored code, so the read has to fail instead of finding no value.
    const uint8_t damaged[] = {1, 2, 3};
    ASSERT_TRUE(key->SetValue(kWctpCodeValue, platform::kRegBinary, damaged, sizeof damaged));
  }
  host->AnswerDialog({});
  host->OpenFromCommandLine("wctp");
  ASSERT_GE(host->calls().size(), 2u);
  // The order of the calls matters here: the warning comes first, and then the dialog opens with
  // the box for the code empty.
  EXPECT_EQ(host->calls()[0].kind, HostCall::kMessage);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrWctpCodeUnreadable)});
  ASSERT_EQ(host->calls()[1].kind, HostCall::kDialog);
  EXPECT_STREQ(host->calls()[1].opened[kWctpCode].Data, "");
}

TEST_F(WctpFormTest, TheOutboxSendsAPageAgainWithItsMessageIdAndCode) {
  // This path answers 503 to the first request and accepts the next, so one URL serves both the
  // failure and the retry.
  Send(Filled(server().Https("/busy/outbox-once"), "1001"));
  ASSERT_EQ(Kept().size(), 1u);
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.words, "HTTP 503");

  // The fake clock moves on only when told to. The page sent again is still expected with the id
  // of its first posting, so the id must come from the stored page and not from the clock.
  clock.epoch += 61;
  host->ClearCalls();
  host->OpenFromCommandLine("outbox --retry");
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kAccepted);
  EXPECT_TRUE(Kept().empty());
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 2u);
  ExpectWctpStructure(arrived[1].body, Expected("1001", 1), "sent again");
  EXPECT_EQ(host->ReadLog().find(kCode), std::string::npos);
}

// The pages of one carrier go over one connection: those of one send, and
// those the outbox sends again.
TEST_F(WctpFormTest, ThePagesOfOneCarrierGoOverOneConnection) {
  Send(Filled(server().Https("/ok"), "1001,1002"));
  // Nothing listens at this URL, so the three pages are kept without adding to the server's
  // requests.
  Send(Filled(server().Closed("/ok"), "1003,1004,1005"));
  ASSERT_EQ(Kept().size(), 3u);
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  for (StoredEntry& stored : OpenedEntries(outbox)) {
    // Points the stored pages at a server that answers. The entry was opened to be changed, so it
    // has to be sealed again before it is written back.
    stored.entry.values.Put("url", server().Https("/ok"));
    ASSERT_TRUE(outbox.Update({stored.file, *outbox.Sealed(stored.entry)}));
  }
  clock.epoch += 61;
  host->ClearCalls();
  host->OpenFromCommandLine("outbox --retry");
  EXPECT_TRUE(Kept().empty());
  const std::vector<CarrierRequest> arrived = Arrived();
  // Two from the first send and three from the outbox; the failed send between them added none.
  ASSERT_EQ(arrived.size(), 5u);
  // Without this, empty peers would compare equal and the checks for a shared connection would
  // prove nothing.
  EXPECT_FALSE(arrived[0].peer.empty());
  EXPECT_EQ(arrived[1].peer, arrived[0].peer);  // the first send's
  EXPECT_NE(arrived[2].peer, arrived[0].peer);  // the outbox's run, a connection of its own
  EXPECT_EQ(arrived[3].peer, arrived[2].peer);
  EXPECT_EQ(arrived[4].peer, arrived[2].peer);
}

// The ping is made and its failure ends the run with one warning, before the first page is posted.
TEST_F(WctpFormTest, APingThatFailsSendsNothing) {
  pinger.result = platform::PingResult::kNoReply;
  DialogAnswer answer = Filled(server().Https("/ok"));
  answer.selected[kWctpPing] = 1;
  Send(answer);
  EXPECT_EQ(pinger.hosts, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoPing)});
  EXPECT_TRUE(Arrived().empty());
}

}  // namespace
}  // namespace velqo::testing
