// The serial port failing at its opening and at each of its writes while the
// DTMF form, opened through the host's entry point, pages two ids through a
// pseudo-terminal that stands in for COM5: the failing sequence ends with the
// COM port report, the modem hung up, its port closed, and the other id is
// paged whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/pty_port.h"

namespace velqo::testing {
namespace {

// The eight writes of one paging sequence, in order: element i is what the sequence sends in its
// write i + 1. The phone number and the 777 are the ones Page() types, so a change there needs one
// here.
std::vector<std::string> Commands(const std::string& id) {
  return {"ATZ\r\n", "ATM2\r\n", "ATDP5551234;\r\n", "ATDT" + id + ";\r\n",
          "ATDT#;\r\n", "ATDT777;\r\n", "ATDT#;\r\n", "ATH0\r\n"};
}

// The first `count` commands run together, as the pseudo-terminal receives them. A count past the
// end stops at the last command.
std::string Joined(const std::vector<std::string>& commands, std::size_t count) {
  std::string line;
  for (std::size_t i = 0; i < count && i < commands.size(); ++i) line += commands[i];
  return line;
}

class SerialFaultTest : public PluginTest {
 protected:
  SerialFaultTest() {
    pty.LinkAs(5);
    faults = std::make_unique<FaultyPlatform>(services);
    UsePlatform(faults->services());
  }

  void Page() {
    std::remove(host->LogPath().c_str());
    ForgetLastUsed();
    host->ClearCalls();
    host->ClearAnswers();
    host->AnswerDialog({{{2, "101,102"}, {4, "5551234"}, {8, "5"}, {10, "777"}}, {}, 16});
    host->OpenFromCommandLine("dtmf");
  }

  PtyPort pty;
  std::unique_ptr<FaultyPlatform> faults;
};

TEST_F(SerialFaultTest, APortThatFailsAtOpeningOrAtAnyWriteEndsOnlyItsOwnSequence) {
  const std::vector<std::string> first = Commands("101"), second = Commands("102");
  Page();
  ASSERT_EQ(pty.Drain(), Joined(first, 8) + Joined(second, 8));
  ASSERT_TRUE(host->Warnings().empty());
  ASSERT_EQ(faults->plan.Count("write port"), 16);
  ASSERT_EQ(faults->plan.Count("close port"), 2);

  int faults_tried = 0;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("opening #" + std::to_string(n));
    faults->plan.FailAt("open port", n);
    Page();
    ++faults_tried;
    EXPECT_EQ(pty.Drain(), n == 1 ? Joined(second, 8) : Joined(first, 8));
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrComPort)});
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 3u);  // the last sequence's end, its result, the line of the report
    EXPECT_EQ(log[log.size() - 3], n == 1 ? std::string("\xC0\xC4\xC4\xC4 Hanging up the modem")
                                           : host->ErrorLogLine(MErrComPort));
    EXPECT_EQ(log[log.size() - 2], n == 1 ? std::string("\xC0\xC4\xC4\xC4 Result for 102: sent")
                                           : std::string("\xC0\xC4\xC4\xC4 Result for 102: not sent (COM port not opened)"));
    EXPECT_EQ(host->Reports().size(), 1u);
    EXPECT_EQ(faults->plan.Count("close port"), 1);
    EXPECT_EQ(faults->OpenPorts(), 0);
    EXPECT_EQ(host->OpenScreens(), 0);
  }
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE("write #" + std::to_string(n));
    faults->plan.FailAt("write port", n);
    Page();
    ++faults_tried;
    // No command of the failed sequence follows; the modem is hung up on a
    // fresh line, since the pseudo-terminal has no DTR to drop.
    const std::size_t failed = static_cast<std::size_t>((n - 1) % 8);
    const std::string hang_up = "\r\nATH0\r\n";
    EXPECT_EQ(pty.Drain(), n <= 8 ? Joined(first, failed) + hang_up + Joined(second, 8)
                                  : Joined(first, 8) + Joined(second, failed) + hang_up);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrComPort)});
    const std::vector<std::string> log = host->LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), host->ErrorLogLine(MErrComPort)), 1);
    // The page counts as keyed in once the message's closing tone is out: a
    // failed hang-up does not make it go out again.
    const std::string id = n <= 8 ? "101" : "102";
    const std::string result = failed == 7 ? "sent" : "not sent (COM port write failed)";
    EXPECT_NE(std::find(log.begin(), log.end(), "\xC0\xC4\xC4\xC4 Result for " + id + ": " + result), log.end());
    EXPECT_EQ(faults->plan.Count("close port"), 2);  // both ports closed
    EXPECT_EQ(faults->OpenPorts(), 0);
    EXPECT_EQ(host->OpenScreens(), 0);
  }
  std::printf("serial port faults tried: %d\n", faults_tried);
}

TEST_F(SerialFaultTest, AnyPlatformCallThatThrowsStillClosesThePortAndRestoresTheScreen) {
  Page();
  ASSERT_EQ(pty.Drain().size(), 2 * Joined(Commands("101"), 8).size());
  const std::vector<std::string> calls = faults->plan.calls();
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call #" + std::to_string(n) + ": " + calls[n - 1]);
    faults->plan.ThrowAtCall(static_cast<int>(n));
    Page();
    EXPECT_TRUE(faults->plan.fired());
    // The comparison counts as 1 when the opening itself threw, since that port never existed; a
    // throw in another call must leave as many closes as openings.
    EXPECT_EQ(faults->plan.Count("close port"), faults->plan.Count("open port") - (calls[n - 1] == "open port"));
    EXPECT_EQ(faults->OpenPorts(), 0);
    EXPECT_EQ(host->OpenScreens(), 0);
    // Empties the terminal of what this run sent, which differs with the call that threw.
    pty.Drain();
  }
  std::printf("throwing platform calls tried: %zu\n", calls.size());
}

}  // namespace
}  // namespace velqo::testing
