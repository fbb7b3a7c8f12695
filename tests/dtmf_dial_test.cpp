// The dialling sequence: the bytes on a real pseudo-terminal, the status
// boxes, the log tree, the beep, the pauses and every way it ends.
#include <sys/file.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "dtmf/dtmf_dial.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/pty_port.h"

namespace velqo::testing {
namespace {

// Ports whose Nth write fails outright or goes out short; every write and
// close is recorded. With `has_dtr` the DTR line can be dropped and raised,
// shown in `line` as "[DTR off]" and "[DTR on]" where it happened.
class FaultyPorts : public platform::SerialPorts {
 public:
  // A port keeps its record in the owning FaultyPorts, so tests can still read it after the
  // sequence has closed and destroyed the port. The owner must therefore outlive each port it
  // hands out.
  class Port : public platform::SerialPort {
   public:
    explicit Port(FaultyPorts& owner) : owner_(owner) {}
    bool Write(const char* data, std::size_t size, std::size_t* written) override {
      // Counted before the comparison, so fail_at is 1-based and its default of 0 never matches.
      ++owner_.writes;
      *written = size;
      if (owner_.writes == owner_.fail_at) {
        // An outright failure returns before anything reaches `line`. A short write returns true
        // with one byte fewer, so a caller that ignores the count would miss it: of "ATZ\r\n",
        // five bytes, only "ATZ\r" is recorded.
        if (!owner_.short_write) return false;
        *written = size - 1;
      }
      owner_.line.append(data, *written);
      return true;
    }
    bool SetDtr(bool on) override {
      // False tells the caller that the port has no DTR to drop, which sends it to the hang-up
      // command instead.
      if (!owner_.has_dtr) return false;
      owner_.line += on ? "[DTR on]" : "[DTR off]";
      return true;
    }
    bool Read(char*, std::size_t, int, std::size_t* got) override {
      *got = 0;
      return false;
    }
    // Counted and refused; the sequence is expected to leave the line settings alone, so the tests
    // want this count at 0.
    bool ApplyLine(const platform::LineSettings&) override {
      ++owner_.line_settings;
      return false;
    }
    // A count rather than a flag, so that closing twice shows up as well as not closing.
    void Close() override { ++owner_.closes; }

   private:
    FaultyPorts& owner_;
  };

  // Any number opens here; a port that cannot be opened is tested on the devices folder instead.
  std::unique_ptr<platform::SerialPort> Open(int32_t number, platform::PortAccess access) override {
    opened.push_back(number);
    accesses.push_back(access);
    return std::make_unique<Port>(*this);
  }
  std::string DeviceOf(int32_t number) const override { return "COM" + std::to_string(number) + " of the test"; }

  int fail_at = 0;
  bool short_write = false;
  bool has_dtr = false;
  int writes = 0, closes = 0, line_settings = 0;
  std::string line;
  std::vector<int32_t> opened;
  std::vector<platform::PortAccess> accesses;
};

// The bytes of a run with the fixture's default arguments. The pager id and the message are each
// ended by a separate "#" command, which is why five steps make eight commands.
const char kNormalRun[] =
    "ATZ\r\nATM2\r\nATDT5551234;\r\nATDT1234;\r\nATDT#;\r\nATDT777;\r\nATDT#;\r\nATH0\r\n";

// By default the tests run DtmfDial against a real pseudo-terminal and read back the bytes that
// arrived; those that need exact write failures swap in other ports through UsePlatform. Boxes,
// log, beeps and sleeps are recorded by the plugin fixture, so no test waits for the pauses.
class DtmfDialTest : public PluginTest {
 protected:
  DtmfDialTest() {
    host->OpenFromMenu();  // settles the module folder, where the log goes
    host->ClearCalls();
    // Must match the default com_port of Dial below, or the runs would find no port.
    pty.LinkAs(5);
  }

  void Dial(int32_t timeout = 1000, int32_t dial_mode = 2, const std::string& init = "ATZ", int32_t com_port = 5) {
    // The pager id comes before the phone number, though it is dialled after it.
    DtmfDial({"1234", "5551234", com_port, "777", timeout, dial_mode, init});
  }

  std::vector<const HostCall*> Boxes(bool warnings) const {
    std::vector<const HostCall*> found;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      if ((box->flags == FMSG_WARNING) == warnings) found.push_back(box);
    }
    return found;
  }
  std::string ErrorLine(int msg) const { return host->Msg(MErrorTitle) + ": " + host->Msg(msg); }
  // Presses Esc when the n-th status box is drawn, before that step's check.
  void EscAtStatusBox(int n) {
    // The count lives in the lambda's own copy, so each call to this method starts again from 0,
    // with n = 1 meaning the first box. Only boxes without buttons are counted.
    host->on_call = [this, n, boxes = 0](const HostCall& call) mutable {
      if (call.kind == HostCall::kMessage && call.buttons == 0 && ++boxes == n) console.PressEsc();
    };
  }

  PtyPort pty;
};

// Compared letter for letter with both the boxes and the log lines, in step order.
const std::vector<std::string> kStepTexts = {"Initialazing the modem", "Dialing # 5551234", "Sending Pager Id 1234",
                                             "Sending Message: 777", "Hanging up the modem"};

TEST_F(DtmfDialTest, ANormalRunWritesTheEightCommandsAndLogsTheTree) {
  bool line_raw_while_open = false;
  std::vector<std::size_t> beeps_at_box;
  bool logged_before_first_box = true;
  host->on_call = [&](const HostCall& call) {
    if (call.kind != HostCall::kMessage) return;
    // With OPOST on, the terminal could rewrite line ends on output, and the bytes drained would
    // no longer be the ones the sequence wrote.
    line_raw_while_open = (pty.Settings().c_oflag & OPOST) == 0;
    // Looks at the log file at the first box only, while no beep count has been stored yet;
    // starting from true keeps the test from passing when no box is drawn.
    if (beeps_at_box.empty()) logged_before_first_box = FileExists(host->LogPath());
    beeps_at_box.push_back(timer.beeps.size());
  };
  Dial();

  EXPECT_EQ(pty.Drain(), kNormalRun);
  EXPECT_TRUE(line_raw_while_open);
  EXPECT_NE(pty.Settings().c_oflag & OPOST, 0u);  // the line's own settings are back

  const auto boxes = Boxes(false);
  ASSERT_EQ(boxes.size(), 5u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i]->texts,
              (std::vector<std::string>{host->Msg(MStatusTitle), kStepTexts[i], "\x01", host->Msg(MStatusBottom)}));
    EXPECT_EQ(boxes[i]->buttons, 0);
  }
  EXPECT_TRUE(Boxes(true).empty());

  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{
                                  std::string(kLogOpening) + kStepTexts[0], std::string(kLogInner) + kStepTexts[1],
                                  std::string(kLogInner) + kStepTexts[2], std::string(kLogInner) + kStepTexts[3],
                                  std::string(kLogClosing) + kStepTexts[4]}));
  // The beep sounds once, after the first box and before the first log line.
  ASSERT_EQ(timer.beeps.size(), 1u);
  EXPECT_EQ(timer.beeps[0].frequency_hz, 100u);
  EXPECT_EQ(timer.beeps[0].duration_ms, 100u);
  EXPECT_FALSE(logged_before_first_box);
  // No beep yet at the first box and one at each later box, which places the beep between the
  // first two.
  EXPECT_EQ(beeps_at_box, (std::vector<std::size_t>{0, 1, 1, 1, 1}));

  // One pause after each command except the final hang-up: six of 1000 and, after the dial, 7 x
  // 1000, making 13000.
  EXPECT_EQ(timer.sleeps, (std::vector<uint32_t>{1000, 1000, 7000, 1000, 1000, 1000, 1000}));
  EXPECT_EQ(timer.TotalSleep(), 13000u);

  // The port is closed and free for the next program.
  const int other = open(pty.slave_path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // An exclusive lock taken without waiting succeeds only if no other open descriptor still holds
  // a lock on the device.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  EXPECT_EQ(PortHandle, nullptr);
  // Writing with no port open must fail cleanly rather than use the closed handle.
  EXPECT_FALSE(PortWrite("ATH0\r\n"));
}

TEST_F(DtmfDialTest, OnlyDialModeOneDialsByPulses) {
  const struct {
    int32_t mode;
    // Mode 1 gives ATDP; 0 and -1 fall back to tone dialling like 2 instead of being refused.
    const char* dial;
  } cases[] = {{1, "ATDP5551234;\r\n"}, {2, "ATDT5551234;\r\n"}, {0, "ATDT5551234;\r\n"}, {-1, "ATDT5551234;\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Dial(1000, c.mode);
    const std::string line = pty.Drain();
    EXPECT_EQ(line, std::string("ATZ\r\nATM2\r\n") + c.dial + "ATDT1234;\r\nATDT#;\r\nATDT777;\r\nATDT#;\r\nATH0\r\n");
  }
}

TEST_F(DtmfDialTest, TheInitStringGoesOutUnchangedEvenWhenEmpty) {
  const std::string after_init = std::string(kNormalRun).substr(5);  // all but "ATZ\r\n"
  // An empty string still sends a bare line end, the byte 0xAE goes out unconverted, and the
  // blanks around " ATZ " are kept.
  for (const std::string init : {"", "AT&F E0 V1 \xAE", " ATZ "}) {
    SCOPED_TRACE(init);
    Dial(1000, 2, init);
    EXPECT_EQ(pty.Drain(), init + "\r\n" + after_init);
  }
}

TEST_F(DtmfDialTest, EscAtEachCheckHangsUpAndClosesThePort) {
  // What each step writes once its check has passed.
  const std::vector<std::string> step_bytes = {"ATZ\r\nATM2\r\n", "ATDT5551234;\r\n", "ATDT1234;\r\nATDT#;\r\n",
                                               "ATDT777;\r\nATDT#;\r\n"};
  const std::vector<std::vector<uint32_t>> step_sleeps = {{1000, 1000}, {7000}, {1000, 1000}, {1000, 1000}};
  // Check n comes after box n and log line n but before that step's bytes. For check 3 the line
  // holds ATZ, ATM2 and the dial, then ATH0, with pauses 1000, 1000 and 7000 and three log lines.
  // At check 5 all the commands have gone out, and the hang-up is sent all the same.
  for (int check = 1; check <= 5; ++check) {
    SCOPED_TRACE(check);
    host->ClearCalls();
    timer.sleeps.clear();
    // The log file grows from run to run, so it is removed to let the line count below speak for
    // this check alone.
    std::filesystem::remove(host->LogPath());
    EscAtStatusBox(check);
    Dial();

    std::string expected_line;
    std::vector<uint32_t> expected_sleeps;
    std::vector<std::string> expected_log;
    for (int step = 0; step < check - 1; ++step) {
      expected_line += step_bytes[step];
      expected_sleeps.insert(expected_sleeps.end(), step_sleeps[step].begin(), step_sleeps[step].end());
    }
    EXPECT_EQ(pty.Drain(), expected_line + "ATH0\r\n");
    // The hang-up after an abort adds no pause.
    EXPECT_EQ(timer.sleeps, expected_sleeps);
    EXPECT_EQ(Boxes(false).size(), static_cast<std::size_t>(check));
    const auto errors = Boxes(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->texts[1], host->Msg(MErrAborted));
    EXPECT_EQ(host->LogTexts().size(), static_cast<std::size_t>(check));  // nothing logged for the abort
    EXPECT_EQ(PortHandle, nullptr);
  }
}

TEST_F(DtmfDialTest, AnEscWaitingBeforeTheCallStopsAfterTheFirstStepIsShown) {
  // The key press is not thrown away when the sequence starts; it waits for the first check, by
  // which time the box, the beep and the opening log line are done.
  console.PressEsc();
  Dial();
  EXPECT_EQ(pty.Drain(), "ATH0\r\n");
  EXPECT_EQ(timer.beeps.size(), 1u);
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{std::string(kLogOpening) + "Initialazing the modem"});
  EXPECT_TRUE(timer.sleeps.empty());
}

TEST_F(DtmfDialTest, APortThatCannotBeOpenedIsReportedAndNothingElseHappens) {
  // A link to a device that does not exist makes the open itself fail; 0 and -2 cover numbers that
  // name no port. All three must look the same to the user.
  std::filesystem::create_symlink("/nonexistent/tty", DevicesFolder() + "com7");
  for (int32_t number : {7, 0, -2}) {
    SCOPED_TRACE(number);
    host->ClearCalls();
    std::filesystem::remove(host->LogPath());
    Dial(1000, 2, "ATZ", number);
    EXPECT_TRUE(Boxes(false).empty());
    const auto errors = Boxes(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->texts[1], host->Msg(MErrComPort));
    // Unlike an abort, a port error is logged, here without any step line before it.
    EXPECT_EQ(host->LogTexts(), std::vector<std::string>{ErrorLine(MErrComPort)});
  }
  EXPECT_TRUE(timer.beeps.empty());
  EXPECT_TRUE(timer.sleeps.empty());
  EXPECT_EQ(pty.Drain(), "");
  std::filesystem::remove(DevicesFolder() + "com7");
}

TEST_F(DtmfDialTest, AWriteThatFailsOrGoesOutShortStopsTheSequenceAndHangsUp) {
  const std::vector<std::string> commands = {"ATZ\r\n",      "ATM2\r\n",   "ATDT5551234;\r\n", "ATDT1234;\r\n",
                                             "ATDT#;\r\n",   "ATDT777;\r\n", "ATDT#;\r\n",      "ATH0\r\n"};
  // The log lines written when write n is reached: steps 1, 1, 2, 3, 3, 4, 4, 5.
  const std::vector<std::size_t> steps_logged = {1, 1, 2, 3, 3, 4, 4, 5};
  for (bool has_dtr : {true, false}) {
    for (bool short_write : {false, true}) {
      for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(::testing::Message() << (has_dtr ? "DTR, " : "no DTR, ") << (short_write ? "short " : "failed ")
                                          << "write " << n);
        FaultyPorts ports;
        ports.fail_at = n;
        ports.short_write = short_write;
        ports.has_dtr = has_dtr;
        // The services point at a local of this loop pass, so a new one is installed in each pass
        // before Dial runs.
        UsePlatform({.serial_ports = &ports});
        host->ClearCalls();
        timer.sleeps.clear();
        std::filesystem::remove(host->LogPath());
        std::string line_at_the_box;
        // Copies the line as it stands when the warning box appears, which lets the test prove
        // that the hang-up came first.
        host->on_call = [&](const HostCall& call) {
          if (call.kind == HostCall::kMessage && call.flags == FMSG_WARNING) line_at_the_box = ports.line;
        };
        Dial();

        std::string sent;
        std::vector<uint32_t> sleeps;
        for (int i = 0; i < n - 1; ++i) sent += commands[i];
        // A short write leaves all but the last byte on the line: for n = 3 the dial ends at "\r"
        // with its "\n" lost.
        if (short_write) sent += commands[n - 1].substr(0, commands[n - 1].size() - 1);
        // No command of the sequence follows the failed one; the modem is hung
        // up by DTR, else by the hang-up command on a line of its own.
        EXPECT_EQ(ports.line, sent + (has_dtr ? "[DTR off][DTR on]" : "\r\nATH0\r\n"));
        EXPECT_EQ(line_at_the_box, ports.line);  // hung up before the box waits for the user
        // The fallback goes out as a single write, hence one more than n; dropping DTR takes none.
        EXPECT_EQ(ports.writes, has_dtr ? n : n + 1);
        EXPECT_EQ(ports.closes, 1);
        // Written only, with the line as the system has it.
        EXPECT_EQ(ports.accesses, std::vector<platform::PortAccess>{platform::PortAccess::kWriteOnly});
        EXPECT_EQ(ports.line_settings, 0);
        EXPECT_EQ(PortHandle, nullptr);
        const auto errors = Boxes(true);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->texts[1], host->Msg(MErrComPort));
        const std::vector<std::string> log = host->LogTexts();
        ASSERT_EQ(log.size(), steps_logged[n - 1] + 1);
        EXPECT_EQ(log.back(), ErrorLine(MErrComPort));
        // No pause after the failed write but DTR's moment down.
        ASSERT_EQ(timer.sleeps.size(), static_cast<std::size_t>(has_dtr ? n : n - 1));
        if (has_dtr) {
          EXPECT_GE(timer.sleeps.back(), 100u);
        }
        // The hook refers to `ports` and `line_at_the_box`, which end with this pass, so it must
        // not stay installed.
        host->on_call = nullptr;
      }
    }
  }
}

TEST_F(DtmfDialTest, AFailedWriteOnARealLineWithoutDtrEndsWithTheHangUpOnAFreshLine) {
  // The pseudo-terminal has no modem control lines, as a port without DTR.
  FaultyPlatform faults(services);
  // The third write is refused before it reaches the terminal, so no part of the dial shows up in
  // the drained bytes.
  faults.plan.FailAt("write port", 3);  // the dial
  UsePlatform(faults.services());
  Dial();
  EXPECT_EQ(pty.Drain(), "ATZ\r\nATM2\r\n\r\nATH0\r\n");
  // DTR is tried once and refused, and only then is the command used.
  EXPECT_EQ(faults.plan.Count("set dtr"), 1);
  EXPECT_EQ(Boxes(true).size(), 1u);
}

TEST_F(DtmfDialTest, AHangUpAfterEscThatDoesNotGoOutIsReported) {
  FaultyPorts ports;
  // With Esc already pressed no step writes anything, so the first write is the hang-up itself.
  ports.fail_at = 1;
  UsePlatform({.serial_ports = &ports});
  console.PressEsc();
  Dial();
  const auto errors = Boxes(true);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->texts[1], host->Msg(MErrAborted));
  EXPECT_EQ(errors[1]->texts[1], host->Msg(MErrComPort));
  // The abort leaves no log line; only the failed hang-up does, although both have a box.
  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{std::string(kLogOpening) + "Initialazing the modem",
                                                        ErrorLine(MErrComPort)}));
  EXPECT_EQ(ports.line, "\r\nATH0\r\n");  // the hang-up tried again, on a line of its own
  EXPECT_EQ(ports.closes, 1);
}

TEST_F(DtmfDialTest, PausesAreBoundedAndNeverWrap) {
  // The timeout is held to 0..60000 first and the dial pause is seven times the result: 60001
  // becomes 60000 and then 420000. Limiting after the multiplication would let large values
  // overflow.
  const struct {
    int32_t timeout;
    uint32_t basic, dial;
  } cases[] = {
      {1000, 1000, 7000},         {0, 0, 0},
      {-1, 0, 0},                 {INT_MIN, 0, 0},
      {60000, 60000, 420000},     {60001, 60000, 420000},
      {400000000, 60000, 420000},  // 7 x T would not fit in 32 bits
      {INT_MAX, 60000, 420000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    EXPECT_EQ(BasicPause(c.timeout), c.basic);
    EXPECT_EQ(DialPause(c.timeout), c.dial);
  }
  Dial(-5);
  // A negative timeout still makes all seven sleep calls, each of length 0.
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>(7, 0u));
  timer.sleeps.clear();
  Dial(INT_MAX);
  EXPECT_EQ(timer.sleeps, (std::vector<uint32_t>{60000, 60000, 420000, 60000, 60000, 60000, 60000}));
  // The pause length has no effect on the bytes: both runs together give the normal sequence
  // twice.
  EXPECT_EQ(pty.Drain(), std::string(kNormalRun) + kNormalRun);
}

}  // namespace
}  // namespace velqo::testing
