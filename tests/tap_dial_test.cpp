// A call to a paging terminal through a real pseudo-terminal, with the
// modem and the terminal played on its far end: what arrives, what each page
// comes to, how the call ends, the status boxes, the log tree and the hang-up.
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/tap_terminal.h"
#include "tap/tap_dial.h"

namespace velqo::testing {
namespace {

constexpr int kCom = 7;
constexpr char kPassword[] = "s3cret";

// Waits short enough for a test, long enough for a busy machine.
TapTimers QuickTimers() {
  TapTimers timers;
  // Each of these waits is run out in full when the far end stays silent, so they set how long the
  // failure cases take.
  timers.prompt_interval_ms = 150;
  timers.answer_wait_ms = 1500;
  timers.modem_wait_ms = 1500;
  timers.connect_wait_ms = 1500;
  return timers;
}

// Ports that pass everything on to the real ones, except what a test changes.
class ForwardingPorts : public platform::SerialPorts {
 public:
  // Holds a reference to the ForwardingPorts that opened it, which must therefore outlive the
  // port.
  class Port : public platform::SerialPort {
   public:
    Port(std::unique_ptr<platform::SerialPort> real, ForwardingPorts& owner) : real_(std::move(real)), owner_(owner) {}
    bool Write(const char* data, std::size_t size, std::size_t* written) override {
      std::string bytes(data, size);
      // The counter moves only for writes that begin with byte 0x02, so modem commands do not
      // count. With corrupt_block = 1 the first block is spoiled, and its repeat is block 2 and
      // passes untouched. With 0 nothing matches, as the count is already 1 at the first
      // comparison.
      if (!bytes.empty() && bytes[0] == '\x02' && ++owner_.blocks == owner_.corrupt_block) {
        bytes[bytes.size() / 2] ^= 0x01;  // still 7-bit: only the checksum tells
      }
      return real_->Write(bytes.data(), bytes.size(), written);
    }
    bool SetDtr(bool on) override {
      // Recorded before the outcome is known, so the list holds requests, including those the real
      // port turns down.
      owner_.dtr.push_back(on);
      // With has_dtr the real port is not asked at all: the change is reported as done, and the
      // dialling code sees a line that obeys DTR.
      return owner_.has_dtr || real_->SetDtr(on);
    }
    bool Read(char* data, std::size_t room, int limit_ms, std::size_t* got) override {
      return real_->Read(data, room, limit_ms, got);
    }
    bool ApplyLine(const platform::LineSettings& settings) override { return real_->ApplyLine(settings); }
    void Close() override { real_->Close(); }

   private:
    std::unique_ptr<platform::SerialPort> real_;
    ForwardingPorts& owner_;
  };

  std::unique_ptr<platform::SerialPort> Open(int32_t number, platform::PortAccess access) override {
    auto real = platform::DefaultPlatform().serial_ports->Open(number, access);
    // A failed open is passed on as null, so the caller sees the same failure as with the real
    // ports.
    if (!real) return nullptr;
    return std::make_unique<Port>(std::move(real), *this);
  }
  std::string DeviceOf(int32_t number) const override {
    return platform::DefaultPlatform().serial_ports->DeviceOf(number);
  }

  int corrupt_block = 0;  // the block write (from 1) to spoil; 0 none
  int blocks = 0;
  bool has_dtr = false;
  std::vector<bool> dtr;
};

// Gives one outcome for each page, in page order, so comparing the list also checks how many pages
// the result holds.
std::vector<TapPageOutcome> Outcomes(const TapCallResult& result) {
  std::vector<TapPageOutcome> outcomes;
  for (const TapPageResult& page : result.pages) outcomes.push_back(page.outcome);
  return outcomes;
}

constexpr auto kAccepted = TapPageOutcome::kAccepted;
constexpr auto kRefused = TapPageOutcome::kRefused;
constexpr auto kNotTaken = TapPageOutcome::kNotTaken;
constexpr auto kNotSent = TapPageOutcome::kNotSent;

class TapDialTest : public PluginTest {
 protected:
  TapDialTest() {
    host->OpenFromMenu();  // settles the module folder, where the log goes
    // Forgets the calls made by opening the menu, so the tests count only what the call itself
    // draws.
    host->ClearCalls();
  }

  // The ordinary call that tests start from and alter. Its password is the one Script() expects,
  // so the logon succeeds unless a test changes one side.
  static TapCall Call() {
    TapCall call;
    call.com_port = kCom;
    call.phone = "5551234";
    call.init = "ATZ";
    call.password = kPassword;
    call.timers = QuickTimers();
    return call;
  }

  static TerminalScript Script() {
    TerminalScript script;
    script.password = kPassword;
    return script;
  }

  // One call against a terminal playing `script`; what it received.
  TerminalRecord Run(const TerminalScript& script, const std::vector<TapPage>& pages, const TapCall& call) {
    // The terminal has to exist before TapDial opens the port. The outcome stays in `result` for
    // the test to inspect, while the returned record tells the far end's side.
    TapTerminal terminal(kCom, script);
    result = TapDial(call, pages);
    return terminal.Finish();
  }
  TerminalRecord Run(const TerminalScript& script, const std::vector<TapPage>& pages) {
    return Run(script, pages, Call());
  }

  // The step texts of the status boxes, in order.
  std::vector<std::string> BoxSteps() const {
    std::vector<std::string> steps;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      // In a status box the title is text 0 and the step is text 1. Boxes with flags set are left
      // out, as are those too short to hold a step.
      if (box->flags == 0 && box->texts.size() > 1) steps.push_back(box->texts[1]);
    }
    return steps;
  }

  // Presses Esc when the first status box with this step text is drawn.
  void EscAtBox(const std::string& step) {
    // The flag lives inside the mutable lambda, so Esc is pressed once even though the same step
    // is drawn twice. The first drawing comes before the wait, so the key is already pending while
    // the answer is awaited. Setting this hook replaces an earlier one.
    host->on_call = [this, step, pressed = false](const HostCall& call) mutable {
      if (!pressed && call.kind == HostCall::kMessage && call.texts.size() > 1 && call.texts[1] == step) {
        console.PressEsc();
        pressed = true;
      }
    };
  }

  // No block the terminal checked was bad, and the modem was hung up last.
  static void ExpectCleanLineAndHangUp(const TerminalRecord& record) {
    // The streamed message is evaluated only on failure, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(record.block_problems.empty()) << record.block_problems.front();
    // Stops here when no command was received, since back() needs at least one.
    ASSERT_FALSE(record.commands.empty());
    EXPECT_EQ(record.commands.back(), "ATH0");
    // The cast matters where char is signed: a byte such as 0x8f would be negative there and pass
    // the comparison.
    for (const char c : record.bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
  }

  TapCallResult result;
};

// Log prefixes by position: 0 for the first entry of a call, 1 for those between, 2 for the last.
const std::string kTree[] = {kLogOpening, kLogInner, kLogClosing};

// The reference run: every step succeeds at the first try, so the exact commands, log entries and
// boxes can be compared in full.
TEST_F(TapDialTest, OnePageGoesOutInOneCheckedBlockAndTheCallEndsCleanly) {
  const TerminalRecord record = Run(Script(), {{"1001", "Disk full on db1"}});

  EXPECT_EQ(result.end, TapCallEnd::kCompleted);
  EXPECT_EQ(Outcomes(result), std::vector<TapPageOutcome>{kAccepted});
  EXPECT_EQ(result.pages[0].response_lines, std::vector<std::string>{"211 Page(s) Sent Successfully"});
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "Disk full on db1"}}));
  EXPECT_EQ(record.blocks.size(), 1u);
  EXPECT_EQ(record.commands, (std::vector<std::string>{"ATZ", "ATDT5551234", "ATH0"}));
  EXPECT_EQ(record.crs_before_logon, 1);
  EXPECT_EQ(record.passwords, std::vector<std::string>{kPassword});
  EXPECT_TRUE(record.end_of_transmission);
  EXPECT_FALSE(record.escaped);  // the terminal had left: ATH0 alone
  ExpectCleanLineAndHangUp(record);

  // Seven entries against the thirteen boxes below: the six steps that wait for an answer draw two
  // boxes but log one line, and the hang-up has one of each.
  EXPECT_EQ(host->LogTexts(),
            (std::vector<std::string>{
                kTree[0] + "Initializing the modem. Modem response: OK",
                kTree[1] + "Dialing # 5551234. Modem response: CONNECT 1200",
                kTree[1] + "Waiting for ID=. Terminal response: ID=",
                kTree[1] + "Logging on. Terminal response: 110 1.8 / ACK / ESC [p",
                kTree[1] + "Page 1 of 1 to 1001, block 1 of 1. Terminal response: 211 Page(s) Sent Successfully / ACK",
                kTree[1] + "Ending the transmission. Terminal response: 115 Goodbye / ESC EOT",
                kTree[2] + "Hanging up the modem",
            }));
  // Each step shows its box before the wait and again with what was heard.
  EXPECT_EQ(BoxSteps(), (std::vector<std::string>{"Initializing the modem", "Initializing the modem",
                                                   "Dialing # 5551234", "Dialing # 5551234", "Waiting for ID=",
                                                   "Waiting for ID=", "Logging on", "Logging on",
                                                   "Page 1 of 1 to 1001, block 1 of 1",
                                                   "Page 1 of 1 to 1001, block 1 of 1", "Ending the transmission",
                                                   "Ending the transmission", "Hanging up the modem"}));
  const auto boxes = host->CallsOf(HostCall::kMessage);
  // Index 1 is the second box of the first step, the one that already carries the modem's answer.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[1]->texts, (std::vector<std::string>{host->Msg(MStatusTitle), "Initializing the modem",
                                                       host->Msg(MServerReplyLine), "OK", "\x01",
                                                       host->Msg(MStatusBottom)}));
  EXPECT_TRUE(host->Warnings().empty());  // failures are the caller's to report
}

// Reads the line settings from the terminal's side before, during and after the call, so both the
// change and its undoing are seen.
TEST_F(TapDialTest, TheLineRunsRawAtTheAskedSpeedDuringTheCallAndHasItsOwnSettingsBack) {
  TapCall call = Call();
  call.line.speed = 2400;
  TapTerminal terminal(kCom, Script());
  // Must be read before TapDial, which changes these settings.
  const termios before = terminal.LineSettings();
  bool checked = false;
  host->on_call = [&](const HostCall& box) {
    // Only the first "Logging on" box is examined. The flag is also what proves, after the call,
    // that this check ran at all.
    if (checked || box.texts.size() < 2 || box.texts[1] != "Logging on") return;
    const termios during = terminal.LineSettings();
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B2400));
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    checked = true;
  };
  result = TapDial(call, {{"1001", "x"}});
  EXPECT_TRUE(checked);
  EXPECT_EQ(result.end, TapCallEnd::kCompleted);

  // The terminal is still alive here, so the same line can be read once more after the port was
  // closed.
  const termios after = terminal.LineSettings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  // The port is free for the next program.
  const int fd = open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A lock taken with flock belongs to the open file, so one still held through another open of
  // this device would make the non-blocking request fail.
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

TEST_F(TapDialTest, SeveralIdsAndALongMessageAllArriveWhole) {
  std::string long_message;
  // Makes 1370 characters: 60 times 21 fixed ones, plus 10 one-digit and 50 two-digit numbers, 110
  // digits in all. The log check below expects them to go out in 6 blocks.
  for (int i = 0; i < 60; ++i) long_message += "line " + std::to_string(i) + " of the report; ";
  ASSERT_GT(long_message.size(), 600u);
  // The third text has bytes above 0x7f, which the line cannot carry. Six of them arrive as the
  // letters of "Privet", the space stays, and the last byte becomes "?", hence the 6 and the 1 in
  // the log entry.
  const std::vector<TapPage> pages = {{"1001", "short one"}, {"1002", long_message}, {"1003", "\x8f\xe0\xa8\xa2\xa5\xe2 \xfe"}};
  const TerminalRecord record = Run(Script(), pages);

  EXPECT_EQ(result.end, TapCallEnd::kCompleted);
  EXPECT_EQ(Outcomes(result), (std::vector<TapPageOutcome>{kAccepted, kAccepted, kAccepted}));
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "short one"}, {"1002", long_message},
                                                    {"1003", "Privet ?"}}));
  EXPECT_GE(record.blocks.size(), 6u);  // the long message took several blocks
  ExpectCleanLineAndHangUp(record);
  const std::vector<std::string> log = host->LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      kTree[1] + "Page 3 of 3 to 1003: 6 characters written in Latin, 1 with no 7-bit form sent as ?"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      kTree[1] + "Page 2 of 3 to 1002, block 2 of 6. Terminal response: ACK"),
            log.end());
}

// The scripted replies are used up block by block, and blocks after them are accepted. One NAK
// gives 2 blocks for page 1 and 1 for page 2, so 3. Three NAKs use up all the tries of page 1, and
// page 2 adds the fourth block.
TEST_F(TapDialTest, NakedBlocksAreSentAgainWithinTheirTries) {
  const struct {
    const char* what;
    std::deque<BlockReply> replies;
    std::vector<TapPageOutcome> outcomes;
    std::size_t blocks_received;
    std::vector<ReceivedPage> pages;
  } cases[] = {
      {"a NAK, then success", {BlockReply::kNak}, {kAccepted, kAccepted}, 3, {{"1001", "one"}, {"1002", "two"}}},
      {"NAK past the tries: the next page still goes",
       {BlockReply::kNak, BlockReply::kNak, BlockReply::kNak},
       {kNotTaken, kAccepted},
       4,
       {{"1002", "two"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the boxes of the case before, so the check after the loop sees those of the last case
    // alone.
    host->ClearCalls();
    TerminalScript script = Script();
    script.block_replies = c.replies;
    const TerminalRecord record = Run(script, {{"1001", "one"}, {"1002", "two"}});
    EXPECT_EQ(result.end, TapCallEnd::kCompleted);
    EXPECT_EQ(Outcomes(result), c.outcomes);
    EXPECT_EQ(record.blocks.size(), c.blocks_received);
    EXPECT_EQ(record.blocks[0], record.blocks[1]);  // the same block again
    EXPECT_EQ(record.pages, c.pages);
    ExpectCleanLineAndHangUp(record);
  }
  // These steps come from the case with three NAKs, the one that reaches a third try.
  const std::vector<std::string> steps = BoxSteps();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Page 1 of 2 to 1001, block 1 of 1 (try 3 of 3)"), steps.end());
}

// Spoils the first block on its way out, so the terminal finds the error by itself instead of
// following a scripted NAK. The shared clean-line check is not used, because it demands that no
// block was bad.
TEST_F(TapDialTest, ABlockThatArrivesWithAWrongChecksumIsNakedAndSentAgain) {
  ForwardingPorts ports;
  ports.corrupt_block = 1;
  UsePlatform({.serial_ports = &ports});
  const TerminalRecord record = Run(Script(), {{"1001", "checked twice"}});
  EXPECT_EQ(record.block_problems, std::vector<std::string>{"wrong checksum"});
  // Both arrivals count, the spoiled one and its repeat, while the page is recorded once.
  ASSERT_EQ(record.blocks.size(), 2u);
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "checked twice"}}));
  EXPECT_EQ(Outcomes(result), std::vector<TapPageOutcome>{kAccepted});
  EXPECT_EQ(result.end, TapCallEnd::kCompleted);
}

// A refusal concerns one page only: it is not tried again, and the call goes on with the next one.
TEST_F(TapDialTest, AnAbandonedPageIsRefusedWithItsResponseLinesAndTheOthersGo) {
  TerminalScript script = Script();
  script.invalid_ids = {"1002"};
  const TerminalRecord record = Run(script, {{"1001", "a"}, {"1002", "b"}, {"1003", "c"}});
  EXPECT_EQ(result.end, TapCallEnd::kCompleted);
  EXPECT_EQ(Outcomes(result), (std::vector<TapPageOutcome>{kAccepted, kRefused, kAccepted}));
  EXPECT_EQ(result.pages[1].response_lines, std::vector<std::string>{"507 Invalid Pager ID"});
  // `heard` joins all that came back with " / ", the closing control code included;
  // `response_lines` keeps just the text lines.
  EXPECT_EQ(result.pages[1].heard, "507 Invalid Pager ID / RS");
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "a"}, {"1003", "c"}}));
  ExpectCleanLineAndHangUp(record);
  const std::vector<std::string> log = host->LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      kTree[1] + "Page 2 of 3 to 1002, block 1 of 1. Terminal response: 507 Invalid Pager ID / RS"),
            log.end());
}

// Runs one early ending per row. Rows that reach the terminal and lose it by silence or refusal
// need "+++" first, because the modem is still in the call. After a hang-up or a goodbye the call
// is gone, and with a failed set-up it never began, so ATH0 goes out alone.
TEST_F(TapDialTest, EveryWayTheCallEndsEarlyHangsUpAndLeavesThePagesNotSent) {
  TerminalScript wrong_password = Script();
  wrong_password.password = "other";
  TerminalScript no_prompt = Script();
  // With 0 no prompt comes, which makes the "no ID=" row below.
  no_prompt.prompt_after_crs = 0;
  TerminalScript hangs_up = Script();
  // The first block is accepted and the line drops at the second, so the page is cut off in the
  // middle.
  hangs_up.block_replies = {BlockReply::kAck, BlockReply::kHangUp};
  TerminalScript says_goodbye = Script();
  says_goodbye.block_replies = {BlockReply::kBye};
  TerminalScript silent = Script();
  silent.block_replies = {BlockReply::kSilence};
  TerminalScript silent_modem = Script();
  silent_modem.command_answer = "";
  TerminalScript init_error = Script();
  init_error.command_answer = "ERROR";
  // Long enough to need more than one block; with a single block the ACK in the hang-up script
  // would already complete the first page.
  const std::string long_message(400, 'm');
  const struct {
    const char* what;
    TerminalScript script;
    TapCallEnd end;
    std::vector<std::string> commands;  // modem commands, ATH0 last
    bool escaped;                       // "+++" took the modem out of a call still up
    std::size_t logons;
    const char* step;                   // where the result says the call ended, and what was heard there
    const char* heard;
  } cases[] = {
      {"a wrong password", wrong_password, TapCallEnd::kLogonRefused, {"ATZ", "ATDT5551234", "ATH0"}, true, 3,
       kTapStepLogon, "NAK"},
      {"no ID=", no_prompt, TapCallEnd::kNoPrompt, {"ATZ", "ATDT5551234", "ATH0"}, true, 0, kTapStepPrompt, ""},
      {"a hang-up mid-page", hangs_up, TapCallEnd::kHungUp, {"ATZ", "ATDT5551234", "ATH0"}, false, 1,
       kTapStepPage, "NO CARRIER"},
      {"ESC EOT mid-page", says_goodbye, TapCallEnd::kTerminalEnded, {"ATZ", "ATDT5551234", "ATH0"}, false, 1,
       kTapStepPage, "505 Abnormal termination / ESC EOT"},
      {"no answer to a block", silent, TapCallEnd::kTerminalSilent, {"ATZ", "ATDT5551234", "ATH0"}, true, 1,
       kTapStepPage, ""},
      {"a modem that says nothing", silent_modem, TapCallEnd::kModemSilent, {"ATZ", "ATH0"}, false, 0, kTapStepInit,
       ""},
      {"ERROR to the set-up", init_error, TapCallEnd::kModemError, {"ATZ", "ATH0"}, false, 0, kTapStepInit, "ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->ClearCalls();
    // The count of guard pauses below must cover this case alone.
    timer.sleeps.clear();
    const TerminalRecord record = Run(c.script, {{"1001", long_message}, {"1002", "b"}});
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.step, c.step);
    EXPECT_EQ(result.heard, c.heard);
    // An ACK for part of a page is not acceptance: in the hang-up row the first block went
    // through, yet the page counts as not sent.
    EXPECT_EQ(Outcomes(result), (std::vector<TapPageOutcome>{kNotSent, kNotSent}));
    EXPECT_TRUE(record.pages.empty());
    EXPECT_EQ(record.commands, c.commands);
    EXPECT_EQ(record.escaped, c.escaped);
    // A refused password is offered three times before the logon is given up, so that row expects
    // 3.
    EXPECT_EQ(record.passwords.size(), c.logons);
    EXPECT_FALSE(record.end_of_transmission);
    EXPECT_TRUE(record.block_problems.empty());
    // "+++" follows a guard time of silence (and the modem's OK the one after it).
    if (c.escaped) {
      EXPECT_EQ(std::count(timer.sleeps.begin(), timer.sleeps.end(), 1200u), 1);
      // The escape and the hang-up command must follow each other directly in what the terminal
      // received.
      EXPECT_NE(record.bytes.find("+++ATH0\r"), std::string::npos);
    }
    EXPECT_EQ(host->LogTexts().back(), kTree[2] + "Hanging up the modem");
  }
}

// Each answer to the dial command gets an ending of its own, and the empty word stands for a modem
// that does not answer.
TEST_F(TapDialTest, EachFailureWordOfTheDialEndsTheCallItsOwnWay) {
  const struct {
    const char* word;
    TapCallEnd end;
  } cases[] = {
      {"BUSY", TapCallEnd::kBusy},
      {"NO CARRIER", TapCallEnd::kNoCarrier},
      {"NO ANSWER", TapCallEnd::kNoAnswer},
      {"NO DIALTONE", TapCallEnd::kNoDialtone},
      {"ERROR", TapCallEnd::kModemError},
      {"", TapCallEnd::kModemSilent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    host->ClearCalls();
    // The log stays on disk between cases, and the check for exactly three lines needs this case's
    // entries alone.
    std::filesystem::remove(host->LogPath());
    TerminalScript script = Script();
    script.dial_answer = c.word;
    const TerminalRecord record = Run(script, {{"1001", "a"}});
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.step, kTapStepDial);
    EXPECT_EQ(result.heard, c.word);
    EXPECT_EQ(Outcomes(result), std::vector<TapPageOutcome>{kNotSent});
    // ATH0 is sent even though no connection came about.
    EXPECT_EQ(record.commands, (std::vector<std::string>{"ATZ", "ATDT5551234", "ATH0"}));
    EXPECT_FALSE(record.escaped);  // no call was up
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_EQ(log.size(), 3u);
    // An empty word has the terminator as its first character, which selects the "No response"
    // form.
    EXPECT_EQ(log[1], kTree[1] + "Dialing # 5551234" +
                          (*c.word != '\0' ? std::string(". Modem response: ") + c.word : ". No response"));
  }
}

// A carriage return inside a setting would end the command early and start another. Each CR or LF
// becomes one space: "ATZ\rAT&F" arrives with one space, and "5551234\r\nATH" with two. The busy
// answer keeps the call short, as only the commands matter.
TEST_F(TapDialTest, TheSetUpAndTheNumberStayOneCommandEach) {
  TerminalScript script = Script();
  script.dial_answer = "BUSY";
  TapCall call = Call();
  call.init = "ATZ\rAT&F";
  call.phone = "5551234\r\nATH";
  const TerminalRecord record = Run(script, {{"1001", "a"}}, call);
  EXPECT_EQ(record.commands, (std::vector<std::string>{"ATZ AT&F", "ATDT5551234  ATH", "ATH0"}));
}

// One password has gone out by the time Esc takes effect, and no second try follows. The
// connection is still up, so the modem must be escaped before ATH0. An abort raises no warning.
TEST_F(TapDialTest, EscDuringTheLogonStopsTheCallAndHangsUp) {
  EscAtBox("Logging on");
  const TerminalRecord record = Run(Script(), {{"1001", "a"}});
  EXPECT_EQ(result.end, TapCallEnd::kAborted);
  EXPECT_EQ(Outcomes(result), std::vector<TapPageOutcome>{kNotSent});
  EXPECT_TRUE(record.blocks.empty());
  EXPECT_EQ(record.passwords.size(), 1u);
  EXPECT_TRUE(record.escaped);
  ExpectCleanLineAndHangUp(record);
  EXPECT_TRUE(host->Warnings().empty());
  EXPECT_EQ(host->LogTexts().back(), kTree[2] + "Hanging up the modem");
}

// The terminal would prompt only after the third CR, but Esc pending from the first box leaves it
// at one, with no password sent.
TEST_F(TapDialTest, EscBetweenTheTriesForThePromptStopsTheCall) {
  TerminalScript script = Script();
  script.prompt_after_crs = 3;
  EscAtBox("Waiting for ID=");
  const TerminalRecord record = Run(script, {{"1001", "a"}});
  EXPECT_EQ(result.end, TapCallEnd::kAborted);
  EXPECT_EQ(record.crs_before_logon, 1);
  EXPECT_TRUE(record.passwords.empty());
}

// The key is pressed when the box for page 1 is drawn, yet the answer to its block still counts.
// The abort then falls on page 2, which stays not sent.
TEST_F(TapDialTest, APageAcceptedBeforeEscStaysAccepted) {
  EscAtBox("Page 1 of 2 to 1001, block 1 of 1");
  const TerminalRecord record = Run(Script(), {{"1001", "a"}, {"1002", "b"}});
  EXPECT_EQ(result.end, TapCallEnd::kAborted);
  EXPECT_EQ(Outcomes(result), (std::vector<TapPageOutcome>{kAccepted, kNotSent}));
  EXPECT_EQ(record.pages, (std::vector<ReceivedPage>{{"1001", "a"}}));
}

// An empty set-up string skips that step, so the dialling entry opens the log tree. Dial mode 1
// turns ATDT into ATDP, and a prompt that arrives by itself leaves the CR count at 0.
TEST_F(TapDialTest, ATerminalThatPromptsUnaskedAndAModemWithoutEchoNeedNoCr) {
  TerminalScript script = Script();
  script.prompt_unasked = true;
  script.echo = false;
  TapCall call = Call();
  call.init.clear();  // no set-up command at all
  call.dial_mode = 1;
  const TerminalRecord record = Run(script, {{"1001", "a"}}, call);
  EXPECT_EQ(result.end, TapCallEnd::kCompleted);
  EXPECT_EQ(record.crs_before_logon, 0);
  EXPECT_EQ(record.commands, (std::vector<std::string>{"ATDP5551234", "ATH0"}));
  EXPECT_EQ(host->LogTexts()[0], kTree[0] + "Dialing # 5551234. Modem response: CONNECT 1200");
}

// Esc ends the call while the modem is connected, the case that otherwise needs "+++" and ATH0.
// Here DTR goes off and on again instead, and the single pause of 500 ms shows that no guard time
// was spent. The clean hang-up helper does not fit, as it wants ATH0 last.
TEST_F(TapDialTest, AModemWithDtrIsHungUpByDroppingIt) {
  ForwardingPorts ports;
  ports.has_dtr = true;
  UsePlatform({.serial_ports = &ports});
  EscAtBox("Logging on");
  const TerminalRecord record = Run(Script(), {{"1001", "a"}});
  EXPECT_EQ(ports.dtr, (std::vector<bool>{false, true}));
  EXPECT_FALSE(record.escaped);
  EXPECT_EQ(record.commands, (std::vector<std::string>{"ATZ", "ATDT5551234"}));  // no ATH0 needed
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>{500});
}

TEST_F(TapDialTest, APortThatCannotBeUsedEndsTheCallBeforeAnythingIsSent) {
  // A link to nothing (never a real port of the machine), then a port that
  // takes no line settings.
  const std::string link = DevicesFolder() + "com" + std::to_string(kCom);
  std::filesystem::create_symlink("/nonexistent/tty", link);
  result = TapDial(Call(), {{"1001", "a"}});
  // Must be gone before the next run, whose terminal uses the same port number.
  std::filesystem::remove(link);
  EXPECT_EQ(result.end, TapCallEnd::kPortUnavailable);
  TapCall call = Call();
  // Not a speed the line settings can express, so the port opens but the call ends before a byte
  // is written.
  call.line.speed = 1234;
  const TerminalRecord record = Run(Script(), {{"1001", "a"}}, call);
  EXPECT_EQ(result.end, TapCallEnd::kLineRefused);
  EXPECT_EQ(Outcomes(result), std::vector<TapPageOutcome>{kNotSent});
  EXPECT_TRUE(record.bytes.empty());
  EXPECT_TRUE(host->LogTexts().empty());
  EXPECT_TRUE(host->CallsOf(HostCall::kMessage).empty());
  // And no page, no call.
  result = TapDial(Call(), {});
  // No terminal is playing at this point, so a completed result shows that an empty list of pages
  // does not depend on one.
  EXPECT_EQ(result.end, TapCallEnd::kCompleted);
  EXPECT_TRUE(result.pages.empty());
}

// The call still sends its own password, and the terminal refuses it. The search covers the whole
// log file and each text of each message box, not only the status lines.
TEST_F(TapDialTest, ThePasswordIsNeverShownOrLogged) {
  TerminalScript script = Script();
  script.password = "other";  // refused three times: every logon step shown and logged
  Run(script, {{"1001", "a"}});
  EXPECT_EQ(host->ReadLog().find(kPassword), std::string::npos);
  for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
    for (const std::string& text : box->texts) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  }
}

// Counts the port operations of one good run, then repeats the call with a failure at each of them
// in turn. Whatever the point of failure, no port may stay open.
TEST_F(TapDialTest, AFailingPortAtAnyCallEndsTheCallWithThePortClosed) {
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  Run(Script(), {{"1001", "a"}});
  // The counts below are taken from completed calls, so the test stops if the undisturbed run does
  // not get through.
  ASSERT_EQ(result.end, TapCallEnd::kCompleted);
  // Writes are as many in every run; how many reads the answers take depends
  // on how the bytes come.
  for (const char* operation : {"write port", "read port"}) {
    const int count = faults.plan.Count(operation);
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(::testing::Message() << operation << " #" << n);
      faults.plan.FailAt(operation, n);
      Run(Script(), {{"1001", "a"}});
      // A write failure must have been reached. A read failure may not be, when the answers of
      // this run came in fewer reads.
      EXPECT_TRUE(faults.plan.fired() || std::string(operation) == "read port");
      EXPECT_EQ(faults.OpenPorts(), 0);
      // A failure before the page was accepted ends the call with it not
      // sent; after that (the end of the transmission, the hang-up) the call
      // is complete.
      const bool accepted = Outcomes(result)[0] == kAccepted;
      EXPECT_EQ(result.end, accepted ? TapCallEnd::kCompleted : TapCallEnd::kLineFailed);
    }
  }
  faults.plan.FailAt("set line", 1);
  Run(Script(), {{"1001", "a"}});
  // Failing to set the line has its own ending, distinct from kLineFailed for a read or write that
  // fails later.
  EXPECT_EQ(result.end, TapCallEnd::kLineRefused);
  EXPECT_EQ(faults.OpenPorts(), 0);
}

// Makes each recorded platform call throw in turn, so the port has to be closed while the
// exception unwinds, not just on the ordinary return paths.
TEST_F(TapDialTest, AnyPlatformCallThatThrowsStillClosesThePort) {
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  Run(Script(), {{"1001", "a"}});
  // A copy of the list from the undisturbed run, since the loop below makes further calls through
  // the same plan.
  const std::vector<std::string> calls = faults.plan.calls();
  ASSERT_GT(calls.size(), 10u);
  std::size_t thrown = 0;
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call #" + std::to_string(n) + ": " + calls[n - 1]);
    faults.plan.ThrowAtCall(static_cast<int>(n));
    // Built here instead of through Run, because an exception from TapDial would skip Finish
    // there; here the terminal simply goes out of scope at the end of each round.
    TapTerminal terminal(kCom, Script());
    try {
      TapDial(Call(), {{"1001", "a"}});
    } catch (const InjectedFault&) {
      // Counts only the faults that leave TapDial and reach the test.
      ++thrown;
    }
    // Checked after both outcomes, whether the call threw or returned.
    EXPECT_EQ(faults.OpenPorts(), 0);
  }
  // A run may take fewer reads than the first, so the last few calls may not come.
  EXPECT_GE(thrown * 2, calls.size());
}

}  // namespace
}  // namespace velqo::testing
