// The end of a send through the SNPP form: the one box that lists what was
// not delivered, and the outbox that keeps what may still go through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/outbox.h"
#include "results/send_report.h"
#include "support/outbox_pages.h"
#include "support/fake_dialup.h"
#include "support/memory_folders.h"
#include "host_interface/run_kind.h"
#include "plugin/open_plugin.h"
#include "results/run_report.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

// Item number of the button that Send() presses, in the same numbering as the edits and check
// boxes it fills.
constexpr int kSend = 38;
using Lines = std::vector<std::string>;

// A test scripts the server's replies, runs one send and then compares what that send left behind:
// the report box, the log and the outbox on the data folders. Replies must be scripted before
// Send(), which returns after the whole run is over.
class SendReportTest : public PluginTest {
 protected:
  // By default each command is accepted, so a test scripts just the command that has to go wrong.
  SendReportTest() {
    UsePlatform({.pinger = &pinger});
    server.On("QUIT", Reply::Final("221 bye\r\n"));
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }

  // Pages the ids through the form, without dial-up and ping.
  void Send(const std::string& ids, int port = 0, const std::string& timeout = "2000") {
    DialogAnswer answer;
    // Port 0 stands for the script server's own port; a test passes UnusedPort() instead to make
    // the connection fail.
    answer.texts = {{2, ids}, {4, server.host()}, {6, std::to_string(port ? port : server.port())},
                    {16, timeout}, {20, "Zq9secret"}, {28, "Disk full"}};
    answer.selected = {{30, 0}, {32, 0}};
    answer.press = kSend;
    host->AnswerDialog(answer);
    host->OpenFromCommandLine("snpp");
    // Waits for as many closings as there were connections, so the server is done with the run
    // before a test looks at the results.
    server.WaitForClosed(server.Connections());
  }

  // Reads the entries back through an Outbox of its own, so a test sees what was really stored. An
  // entry that cannot be read fails the test here instead of quietly lowering the count.
  std::vector<StoredEntry> Kept() {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    std::vector<BadEntry> bad;
    std::vector<StoredEntry> entries = OpenedEntries(outbox, &bad);
    EXPECT_TRUE(bad.empty());
    return entries;
  }

  // The tail of a report line, which says what became of the page. Tests append it to a whole line
  // or match it at the end.
  std::string Fate(int fate) const { return ", " + host->Msg(fate); }

  ScriptServer server;
  FakePinger pinger;
};

TEST_F(SendReportTest, OneRefusedIdOfThreeIsReportedAloneAndKeptWhenTheRefusalIsTemporary) {
  server.On("PAGE 1002", Reply::Text("450 Try later\r\n"));
  Send("1001,1002,1003");
  EXPECT_TRUE(host->Warnings().empty());
  const std::string line = "SNPP 1002: " + host->Msg(MOutcomeRefusedTemporary) + " (PAGE: 450 Try later)";
  // One box of three lines: the header with failed and total pages, the line for 1002, and the
  // button. The accepted 1001 and 1003 count in the total but get no line.
  EXPECT_EQ(host->Reports(),
            (std::vector<Lines>{{host->Msg(MReportHeader) + " 1/3", line + Fate(MFateQueued), host->Msg(MOkButton)}}));
  const Lines log = host->LogTexts();
  EXPECT_EQ(log.back(), host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 1/3");
  // The box came after the screen of the send was restored.
  EXPECT_EQ(host->calls().back().kind, HostCall::kMenu);
  // Counted from the end, the menu is last and the restored screen third from last, which leaves
  // one call between them for the box.
  EXPECT_EQ(host->calls()[host->calls().size() - 3].kind, HostCall::kRestoreScreen);

  const std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  const OutboxEntry& entry = kept[0].entry;
  EXPECT_EQ(entry.route, "snpp");
  EXPECT_EQ(entry.pager_id, "1002");
  EXPECT_EQ(entry.tries, 1);
  EXPECT_EQ(entry.created, clock.epoch);
  // The exact sum can be compared because the time comes from the fixture's clock.
  EXPECT_EQ(entry.due, clock.epoch + 60);
  EXPECT_EQ(entry.state, EntryState::kWaiting);
  EXPECT_EQ(entry.last.words, "450 Try later");
  EXPECT_EQ(entry.values.Get("pager"), "1002");  // that id alone goes again
  EXPECT_EQ(entry.values.Get("text"), "Disk full");
  EXPECT_EQ(entry.values.Get("password"), "Zq9secret");
  EXPECT_EQ(entry.values.GetFlag("dial_up"), false);
}

TEST_F(SendReportTest, ARunThatNobodyWatchesLogsTheReportWithoutItsBoxAndGivesTheWholeWords) {
  SetRunKind(RunKind::kUnattended);
  const std::string busy = "450 Busy, try later: every line of this gateway is taken, call again in five minutes";
  server.On("PAGE 1002", Reply::Text(busy + "\r\n"));
  host->OpenFromCommandLine("snpp -p 1001,1002 -s " + server.host() + " --port " + std::to_string(server.port()) +
                            " Disk full");
  EXPECT_TRUE(host->Reports().empty());
  EXPECT_EQ(host->LogTexts().back(), host->Msg(MReportTitle) + ": " + host->Msg(MReportHeader) + " 1/2");
  const std::string report = RunReportText(LastRunOutput());
  // The run report is matched by fixed words between tabs, while the box and the log are matched
  // by the host's messages.
  EXPECT_NE(report.find("\tqueued\trefused for now (PAGE: " + busy + ")\n"), std::string::npos) << report;
  EXPECT_EQ(Kept().size(), 1u);
}

// Differs from the first test in the reply code: 450 queues the page, 550 drops it.
TEST_F(SendReportTest, APermanentRefusalIsReportedButNotKept) {
  server.On("PAGE 1002", Reply::Text("550 Unknown pager\r\n"));
  Send("1001,1002,1003");
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_EQ(host->Reports()[0][1],
            "SNPP 1002: " + host->Msg(MOutcomeRefusedPermanent) + " (PAGE: 550 Unknown pager)" + Fate(MFateDropped));
  EXPECT_TRUE(Kept().empty());
}

// One failed connection stands for all three ids, yet each becomes an entry of its own, since no
// page got as far as being refused.
TEST_F(SendReportTest, AServerThatIsDownKeepsEveryPage) {
  Send("1001,1002,1003", UnusedPort());
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_EQ(host->Reports()[0][0], host->Msg(MReportHeader) + " 3/3");
  const std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 3u);
  for (const StoredEntry& stored : kept) {
    EXPECT_EQ(stored.entry.state, EntryState::kWaiting);
    EXPECT_EQ(stored.entry.last.cause, Cause::kConnectFailed);
  }
}

// SEND went out and its reply never came, so the pages may or may not have been taken. They are
// kept, but as unknown and not as waiting. The 200 ms timeout keeps the test short.
TEST_F(SendReportTest, NoReplyToSendKeepsThePagesMarkedUnknown) {
  server.On("SEND", Reply::Never());
  Send("1001,1002", 0, "200");
  ASSERT_EQ(host->Reports().size(), 1u);
  const std::string line = host->Reports()[0][1];
  // Ten characters of the message are enough to recognise it, and the check does not depend on how
  // the rest is worded or cut.
  EXPECT_TRUE(line.starts_with("SNPP 1001: " + host->Msg(MOutcomeUnknown) + " (" +
                               host->Msg(MErrNoReply).substr(0, 10)))
      << line;
  EXPECT_TRUE(line.ends_with(Fate(MFateQueued))) << line;
  const std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].entry.state, EntryState::kUnknown);
}

// The failed connection would otherwise queue the page, as in the test of the server that is down;
// here the folders refuse the write and the report has to say so.
TEST_F(SendReportTest, AFullDiskReportsThePageAsNotKept) {
  MemoryDataFolders full;
  full.full = true;
  UsePlatform({.folders = &full});
  Send("1001", UnusedPort());
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_TRUE(host->Reports()[0][1].ends_with(Fate(MFateNotKept))) << host->Reports()[0][1];
}

TEST_F(SendReportTest, ManyPagesFitTheBoxAndTheRestAreCounted) {
  std::string ids;
  // Fifteen ids of twenty equal letters, from 'a' to 'o', all refused by the one PAGE rule. Nine
  // get a line, so the box counts 15 - 9 = 6 more.
  for (int i = 0; i < 15; ++i) ids += (i ? "," : "") + std::string(20, static_cast<char>('a' + i));
  server.On("PAGE", Reply::Text("550 " + std::string(200, 'x') + "\r\n"));
  Send(ids);
  ASSERT_EQ(host->Reports().size(), 1u);
  const Lines report = host->Reports()[0];
  ASSERT_EQ(report.size(), 1u + 9u + 1u + 1u);  // the header, nine pages, how many more, the button
  EXPECT_EQ(report[10], host->Msg(MReportMore) + " 6");
  for (const std::string& line : report) EXPECT_LE(line.size(), kReportWidth) << line;
  // The reason is cut; what became of the page is not.
  EXPECT_TRUE(report[1].ends_with("..." + std::string(")") + Fate(MFateDropped))) << report[1];
}

TEST_F(SendReportTest, NothingMoreWhenEveryPageWasAccepted) {
  Send("1001,1002");
  EXPECT_TRUE(host->Reports().empty());
  EXPECT_TRUE(Kept().empty());
  // The last log line is the result of the last id, so no report line was added after it.
  EXPECT_EQ(host->LogTexts().back(), std::string(kLogClosing) + "Result for 1002: accepted");
}

}  // namespace
}  // namespace velqo::testing
