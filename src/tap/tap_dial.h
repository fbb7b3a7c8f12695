// One call to a paging terminal through a modem on a serial port: the modem
// is set up and dials, the terminal is logged on to, each page goes out in
// checked blocks, and the transmission ends; the modem is hung up on every
// way out. Every step is shown in a status box and logged as a tree, and Esc
// is looked for between steps. Failures are not reported here: the result
// says how the call ended and what became of each page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "tap/tap_blocks.h"

namespace velqo {

// Waits in milliseconds and numbers of tries. A negative wait is taken as 0,
// fewer than one try as one.
struct TapTimers {
  int prompt_interval_ms = 2000;  // between the CRs sent until the terminal says "ID="
  int prompt_tries = 3;           // CRs sent in all
  int answer_wait_ms = 10000;     // the longest wait for any answer of the terminal
  int logon_tries = 3;
  int block_tries = 3;            // sendings of one block in all
  int modem_wait_ms = 10000;      // for the modem's answer to a command
  int connect_wait_ms = 60000;    // from the dial to the modem's CONNECT
  int guard_ms = 1200;            // the silence on each side of "+++" when the modem has no DTR to drop
};

struct TapCall {
  int32_t com_port = 0;
  std::string phone;              // dialled as written, on one line (CR and LF become blanks)
  int32_t dial_mode = 2;          // 1 dials by pulses, any other value by tones
  std::string init;               // the modem's set-up command, on one line; none is sent when empty
  std::string password;           // sent in the logon, never shown or logged
  platform::LineSettings line;    // 7E1 at 1200 unless set otherwise
  std::size_t block_limit = kTapBlockLimit;
  int status_pause_ms = 0;        // the pause after each step's box, for the user to read it
  TapTimers timers;
  // Asked before the last block of page `index` goes, after which the page
  // may reach its pager; when it answers false the call ends there
  // (kNotNoted). None: every page goes.
  std::function<bool(std::size_t index)> before_last_block;
  // Told as page `index` begins to go (its first block), from the second
  // page on: the first begins with the call.
  std::function<void(std::size_t index)> before_page;
};

struct TapPage {
  std::string pager_id;
  std::string message;  // CP866; sent in 7 bits
};

enum class TapPageOutcome {
  kAccepted,  // the terminal took it (ACK on its last block)
  kRefused,   // the terminal abandoned it (RS): sending it again would not help
  kNotTaken,  // the terminal answered a block of it with NAK past its tries
  kNotSent,   // it did not go through: the call ended before, or while, it went out
};

struct TapPageResult {
  TapPageOutcome outcome = TapPageOutcome::kNotSent;
  std::vector<std::string> response_lines;  // what the terminal said while the page went out
  std::string heard;  // the terminal's last answer to it, as the log gives it ("507 Invalid Pager ID / RS")
};

enum class TapCallEnd {
  kCompleted,        // every page was offered and the transmission ended
  kPortUnavailable,  // the port cannot be opened
  kLineRefused,      // the port takes no such speed or framing
  kLineFailed,       // the port failed while writing or reading
  kModemSilent,      // the modem did not answer a command, or the dial, in time
  kModemError,       // the modem answered ERROR
  kNoDialtone,       // the modem's NO DIALTONE
  kBusy,             // the modem's BUSY
  kNoAnswer,         // the modem's NO ANSWER
  kNoCarrier,        // the modem's NO CARRIER to the dial
  kNoPrompt,         // the terminal never said "ID="
  kLogonRefused,     // the terminal refused the logon: NAK to every try, or ESC EOT to one
  kTerminalSilent,   // the terminal did not answer in time
  kTerminalEnded,    // the terminal ended the call (ESC EOT) before the pages were done
  kHungUp,           // the carrier was lost during the call
  kAborted,          // Esc
  kNotNoted,         // the outbox could not note that a page was about to go: the call ended before it
};

// The steps of a call, as a result names the one where the call ended.
inline constexpr const char kTapStepInit[] = "init";
inline constexpr const char kTapStepDial[] = "dial";
inline constexpr const char kTapStepPrompt[] = "CR";  // the CRs sent until the terminal says "ID="
inline constexpr const char kTapStepLogon[] = "logon";
inline constexpr const char kTapStepPage[] = "page";
inline constexpr const char kTapStepEnd[] = "EOT";

struct TapCallResult {
  TapCallEnd end = TapCallEnd::kCompleted;
  std::vector<TapPageResult> pages;  // one for each page, in the order given
  std::string step;   // the last step that began: one of kTapStep...; empty when none did
  std::string heard;  // what the modem or terminal said to it, as the log gives it
};

// Sends the pages in one call. Nothing is opened for no page at all.
TapCallResult TapDial(const TapCall& call, const std::vector<TapPage>& pages);

}  // namespace velqo
