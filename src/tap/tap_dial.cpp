#include "tap/tap_dial.h"

#include <algorithm>
#include <memory>

#include "conversation/conversation.h"
#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "log/server_words.h"
#include "platform/platform.h"
#include "status/status.h"
#include "tap/tap_line.h"

namespace velqo {
namespace {

// The longest wait for the modem's OK to the hang-up command, and for its
// NO CARRIER once the terminal has left the call.
constexpr int kHangUpWaitMs = 3000;
// The longest pause after a step's box.
constexpr int kLongestStatusPauseMs = 60000;

int NotNegative(int ms) { return std::max(ms, 0); }
int AtLeastOne(int tries) { return std::max(tries, 1); }

bool IsModemWord(const TapAnswer& answer, std::initializer_list<ModemWord> words) {
  if (answer.kind != TapAnswer::kLine) return false;
  const ModemWord word = ClassifyModemLine(answer.text);
  return std::find(words.begin(), words.end(), word) != words.end();
}

// What ends a wait for the terminal: its answers, and a lost carrier.
bool TerminalAnswer(const TapAnswer& answer) {
  return answer.kind == TapAnswer::kAck || answer.kind == TapAnswer::kNak || answer.kind == TapAnswer::kAbandon ||
         answer.kind == TapAnswer::kDisconnect || IsNoCarrier(answer);
}

const char* AnswerName(TapAnswer::Kind kind) {
  switch (kind) {
    case TapAnswer::kIdPrompt:
      return "ID=";
    case TapAnswer::kAck:
      return "ACK";
    case TapAnswer::kNak:
      return "NAK";
    case TapAnswer::kAbandon:
      return "RS";
    case TapAnswer::kDisconnect:
      return "ESC EOT";
    case TapAnswer::kGoAhead:
      return "ESC [p";
    case TapAnswer::kLine:
      break;
  }
  return "";
}

// What was heard, as one line: the lines and the names of the answers, in
// order; from the modem, its echo of the command is left out.
std::string Heard(const std::vector<TapAnswer>& heard, bool from_modem) {
  std::string text;
  for (const TapAnswer& answer : heard) {
    if (from_modem && answer.kind == TapAnswer::kLine && answer.text.starts_with("AT")) continue;
    if (!text.empty()) text += " / ";
    text += answer.kind == TapAnswer::kLine ? answer.text : AnswerName(answer.kind);
  }
  return text;
}

std::string TryText(int attempt, int tries) {
  return attempt == 1 ? std::string() : " (try " + std::to_string(attempt) + " of " + std::to_string(tries) + ")";
}

class Call {
 public:
  Call(const TapCall& call, platform::SerialPort& port, TapCallResult& result)
      : call_(call), port_(port), line_(port), result_(result) {}

  void Run(const std::vector<TapPage>& pages) {
    line_.DropPending();
    const bool done = SetUpModem() && Dial() && AwaitPrompt() && LogOn() && SendPages(pages);
    if (done) EndTransmission();
    HangUp();
  }

 private:
  enum class Speaker { kModem, kTerminal };

  bool Stop(TapCallEnd end) {
    result_.end = end;
    return false;
  }

  // The step now under way, for the result to name where the call ended.
  void Begin(const char* step) {
    result_.step = step;
    result_.heard.clear();
  }

  void Show(const std::string& step) {
    ShowStatus({GetMsg(MStatusTitle), step.c_str(), kDividerLine, GetMsg(MStatusBottom)});
  }

  void Log(const std::string& text) {
    SendLog((logged_ ? kLogInner : kLogOpening) + text);
    logged_ = true;
  }

  // The box with what was heard, and the step's log line.
  void Report(const std::string& step, Speaker speaker, const std::vector<TapAnswer>& heard) {
    const std::string reply = Heard(heard, speaker == Speaker::kModem);
    result_.heard = reply;
    ShowStatus({GetMsg(MStatusTitle), step.c_str(), GetMsg(MServerReplyLine), reply.c_str(), kDividerLine,
                GetMsg(MStatusBottom)});
    if (!reply.empty()) {
      // The far end's words reach the log as a line server's do: no control byte, one line.
      Log(step + (speaker == Speaker::kModem ? ". Modem response: " : ". Terminal response: ") +
          ServerWordsForLog(reply, SendLogText()));
    } else {
      Log(step + (line_.failed() ? ". The COM port failed" : ". No response"));
    }
  }

  // Between steps: Esc, then the pause for the box to be read.
  bool AfterStep() {
    if (PollEscape(kEscKey)) return Stop(TapCallEnd::kAborted);
    const int pause = std::clamp(call_.status_pause_ms, 0, kLongestStatusPauseMs);
    if (pause > 0) StatusPause(pause);
    return true;
  }

  // How a wait that brought nothing wanted ends the call.
  bool StopWaiting(TapLine::Wait wait, TapCallEnd silent) {
    return Stop(wait == TapLine::Wait::kFailed ? TapCallEnd::kLineFailed : silent);
  }

  // A lost carrier ends the call, whatever was waited for.
  bool StopIfHungUp(const std::vector<TapAnswer>& heard) {
    if (heard.empty() || !IsNoCarrier(heard.back())) return true;
    online_ = false;
    return Stop(TapCallEnd::kHungUp);
  }

  bool SetUpModem() {
    if (call_.init.empty()) return true;
    Begin(kTapStepInit);
    const std::string step = "Initializing the modem";
    Show(step);
    std::vector<TapAnswer> heard;
    TapLine::Wait wait = TapLine::Wait::kFailed;
    if (line_.Send(OneLine(call_.init) + "\r")) {
      wait = line_.Await(NotNegative(call_.timers.modem_wait_ms),
                         [](const TapAnswer& a) { return IsModemWord(a, {ModemWord::kOk, ModemWord::kError}); },
                         &heard);
    }
    Report(step, Speaker::kModem, heard);
    if (wait != TapLine::Wait::kAnswered) return StopWaiting(wait, TapCallEnd::kModemSilent);
    if (ClassifyModemLine(heard.back().text) == ModemWord::kError) return Stop(TapCallEnd::kModemError);
    return AfterStep();
  }

  bool Dial() {
    Begin(kTapStepDial);
    const std::string step = "Dialing # " + OneLine(call_.phone);
    Show(step);
    std::vector<TapAnswer> heard;
    TapLine::Wait wait = TapLine::Wait::kFailed;
    if (line_.Send((call_.dial_mode == 1 ? "ATDP" : "ATDT") + OneLine(call_.phone) + "\r")) {
      wait = line_.Await(NotNegative(call_.timers.connect_wait_ms),
                         [](const TapAnswer& a) {
                           return IsModemWord(a, {ModemWord::kConnect, ModemWord::kNoCarrier, ModemWord::kError,
                                                  ModemWord::kNoDialtone, ModemWord::kBusy, ModemWord::kNoAnswer});
                         },
                         &heard);
    }
    Report(step, Speaker::kModem, heard);
    if (wait != TapLine::Wait::kAnswered) return StopWaiting(wait, TapCallEnd::kModemSilent);
    switch (ClassifyModemLine(heard.back().text)) {
      case ModemWord::kConnect:
        online_ = true;
        return AfterStep();
      case ModemWord::kNoCarrier:
        return Stop(TapCallEnd::kNoCarrier);
      case ModemWord::kError:
        return Stop(TapCallEnd::kModemError);
      case ModemWord::kNoDialtone:
        return Stop(TapCallEnd::kNoDialtone);
      case ModemWord::kBusy:
        return Stop(TapCallEnd::kBusy);
      default:  // the one word left: NO ANSWER
        return Stop(TapCallEnd::kNoAnswer);
    }
  }

  // CR until the terminal says "ID=", unless it has said so already.
  bool AwaitPrompt() {
    Begin(kTapStepPrompt);
    const std::string step = "Waiting for ID=";
    Show(step);
    auto prompt = [](const TapAnswer& a) { return a.kind == TapAnswer::kIdPrompt || IsNoCarrier(a); };
    std::vector<TapAnswer> heard;
    TapLine::Wait wait = line_.Await(0, prompt, &heard);
    const int tries = AtLeastOne(call_.timers.prompt_tries);
    for (int attempt = 1; attempt <= tries && wait == TapLine::Wait::kSilent; ++attempt) {
      if (attempt > 1 && PollEscape(kEscKey)) {
        Report(step, Speaker::kTerminal, heard);
        return Stop(TapCallEnd::kAborted);
      }
      wait = line_.Send("\r") ? line_.Await(NotNegative(call_.timers.prompt_interval_ms), prompt, &heard)
                              : TapLine::Wait::kFailed;
    }
    Report(step, Speaker::kTerminal, heard);
    if (wait != TapLine::Wait::kAnswered) return StopWaiting(wait, TapCallEnd::kNoPrompt);
    return StopIfHungUp(heard) && AfterStep();
  }

  bool LogOn() {
    const int tries = AtLeastOne(call_.timers.logon_tries);
    for (int attempt = 1; attempt <= tries; ++attempt) {
      Begin(kTapStepLogon);
      const std::string step = "Logging on" + TryText(attempt, tries);
      Show(step);
      std::vector<TapAnswer> heard;
      line_.Forget();
      TapLine::Wait wait = TapLine::Wait::kFailed;
      if (line_.Send(TapLogon(call_.password))) {
        wait = line_.Await(NotNegative(call_.timers.answer_wait_ms), TerminalAnswer, &heard);
      }
      if (wait == TapLine::Wait::kAnswered && heard.back().kind == TapAnswer::kAck) {
        // Logged on: the terminal goes ahead with ESC [p.
        wait = line_.Await(NotNegative(call_.timers.answer_wait_ms),
                           [](const TapAnswer& a) {
                             return a.kind == TapAnswer::kGoAhead || a.kind == TapAnswer::kDisconnect ||
                                    IsNoCarrier(a);
                           },
                           &heard);
      }
      Report(step, Speaker::kTerminal, heard);
      if (wait != TapLine::Wait::kAnswered) return StopWaiting(wait, TapCallEnd::kTerminalSilent);
      if (!StopIfHungUp(heard)) return false;
      switch (heard.back().kind) {
        case TapAnswer::kGoAhead:
          return AfterStep();
        case TapAnswer::kDisconnect:  // ESC EOT: this logon is refused for good
          terminal_left_ = true;
          return Stop(TapCallEnd::kLogonRefused);
        default:  // NAK (or RS): the logon again
          if (!AfterStep()) return false;
      }
    }
    return Stop(TapCallEnd::kLogonRefused);
  }

  bool SendPages(const std::vector<TapPage>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::string label = "Page " + std::to_string(i + 1) + " of " + std::to_string(pages.size()) + " to " +
                                OneLine(pages[i].pager_id);
      if (i > 0 && call_.before_page) call_.before_page(i);
      if (!SendPage(pages[i], i, label, result_.pages[i])) return false;
    }
    return true;
  }

  bool SendPage(const TapPage& page, std::size_t index, const std::string& label, TapPageResult& result) {
    const PageBlocks built = BuildPageBlocks(page.pager_id, page.message, call_.block_limit);
    if (built.transliterated > 0 || built.replaced > 0) {
      Log(label + ": " + std::to_string(built.transliterated) + " characters written in Latin, " +
          std::to_string(built.replaced) + " with no 7-bit form sent as ?");
    }
    const int tries = AtLeastOne(call_.timers.block_tries);
    const std::size_t count = built.blocks.size();
    for (std::size_t b = 0; b < count; ++b) {
      if (b + 1 == count && call_.before_last_block && !call_.before_last_block(index)) {
        return Stop(TapCallEnd::kNotNoted);
      }
      bool accepted = false;
      for (int attempt = 1; attempt <= tries && !accepted; ++attempt) {
        Begin(kTapStepPage);
        const std::string step =
            label + ", block " + std::to_string(b + 1) + " of " + std::to_string(count) + TryText(attempt, tries);
        Show(step);
        std::vector<TapAnswer> heard;
        line_.Forget();
        TapLine::Wait wait = TapLine::Wait::kFailed;
        if (line_.Send(built.blocks[b])) {
          wait = line_.Await(NotNegative(call_.timers.answer_wait_ms), TerminalAnswer, &heard);
        }
        for (const TapAnswer& answer : heard) {
          if (answer.kind == TapAnswer::kLine && !IsNoCarrier(answer)) result.response_lines.push_back(answer.text);
        }
        Report(step, Speaker::kTerminal, heard);
        result.heard = result_.heard;
        if (wait != TapLine::Wait::kAnswered) return StopWaiting(wait, TapCallEnd::kTerminalSilent);
        if (!StopIfHungUp(heard)) return false;
        switch (heard.back().kind) {
          case TapAnswer::kAck:
            accepted = true;
            if (b + 1 == count) result.outcome = TapPageOutcome::kAccepted;
            break;
          case TapAnswer::kAbandon:
            result.outcome = TapPageOutcome::kRefused;
            return AfterStep();
          case TapAnswer::kDisconnect:
            terminal_left_ = true;
            return Stop(TapCallEnd::kTerminalEnded);
          default:  // NAK: the block again, while tries are left
            break;
        }
        if (!AfterStep()) return false;
      }
      if (!accepted) {
        // NAK past its tries: the next page follows.
        result.outcome = TapPageOutcome::kNotTaken;
        return true;
      }
    }
    return true;
  }

  // EOT; whatever the terminal answers, the call is done.
  void EndTransmission() {
    Begin(kTapStepEnd);
    const std::string step = "Ending the transmission";
    Show(step);
    std::vector<TapAnswer> heard;
    line_.Forget();
    if (line_.Send(TapEndOfTransmission())) {
      line_.Await(NotNegative(call_.timers.answer_wait_ms),
                  [](const TapAnswer& a) {
                    return a.kind == TapAnswer::kAbandon || a.kind == TapAnswer::kDisconnect || IsNoCarrier(a);
                  },
                  &heard);
    }
    if (!heard.empty() && IsNoCarrier(heard.back())) online_ = false;
    terminal_left_ = true;  // whether it said so or not, the terminal drops the line after EOT
    Report(step, Speaker::kTerminal, heard);
    result_.end = TapCallEnd::kCompleted;
  }

  // DTR dropped for a moment; a port without that control has the modem
  // leave the call by "+++" between two silences, then ATH0. A modem that
  // has lost its carrier is in command state already and needs only ATH0.
  void HangUp() {
    const std::string step = "Hanging up the modem";
    Show(step);
    SendLog(kLogClosing + step);
    platform::Timer& timer = *platform::Current().timer;
    if (port_.SetDtr(false)) {
      timer.Sleep(platform::kDtrDropMs);
      port_.SetDtr(true);
      return;
    }
    std::vector<TapAnswer> heard;
    // A terminal that has said goodbye drops the line: the modem says so soon.
    if (online_ && line_.Await(terminal_left_ ? kHangUpWaitMs : 0, IsNoCarrier, &heard) == TapLine::Wait::kAnswered) {
      online_ = false;
    }
    auto ok = [](const TapAnswer& a) { return IsModemWord(a, {ModemWord::kOk}); };
    const int guard = NotNegative(call_.timers.guard_ms);
    if (online_) {
      timer.Sleep(static_cast<uint32_t>(guard));
      line_.Forget();
      if (line_.Send("+++")) line_.Await(guard + 1000, ok, &heard);
    }
    line_.Forget();
    if (line_.Send("ATH0\r")) line_.Await(std::min(NotNegative(call_.timers.modem_wait_ms), kHangUpWaitMs), ok, &heard);
  }

  const TapCall& call_;
  platform::SerialPort& port_;
  TapLine line_;
  TapCallResult& result_;
  bool logged_ = false;
  bool online_ = false;         // the modem holds a connection
  bool terminal_left_ = false;  // the terminal has ended the call
};

}  // namespace

TapCallResult TapDial(const TapCall& call, const std::vector<TapPage>& pages) {
  TapCallResult result;
  result.pages.resize(pages.size());
  if (pages.empty()) return result;
  std::unique_ptr<platform::SerialPort> port =
      platform::Current().serial_ports->Open(call.com_port, platform::PortAccess::kReadWrite);
  if (!port) {
    result.end = TapCallEnd::kPortUnavailable;
    return result;
  }
  if (!port->ApplyLine(call.line)) {
    result.end = TapCallEnd::kLineRefused;
    return result;  // the port is closed as it goes
  }
  Call(call, *port, result).Run(pages);
  port->Close();
  return result;
}

}  // namespace velqo
