// The modem line of one call to a paging terminal: bytes out, and what comes
// back read into answers, each wait bounded by the steady clock.
#pragma once

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"
#include "tap/tap_answers.h"

namespace velqo {

class TapLine {
 public:
  explicit TapLine(platform::SerialPort& port) : port_(port) {}

  // Every byte, or false (and the port counts as failed).
  bool Send(std::string_view bytes);

  enum class Wait {
    kAnswered,  // an answer that was waited for came
    kSilent,    // the time passed without one
    kFailed,    // the port failed (or had failed before)
  };

  // Takes answers, those already read first, into `heard` until one for which
  // `wanted` is true (the last in `heard`) or `limit_ms` pass. Answers read
  // past the wanted one stay for the next wait.
  Wait Await(int limit_ms, const std::function<bool(const TapAnswer&)>& wanted, std::vector<TapAnswer>* heard);

  // Forgets the answers read and not yet taken, so that a late or doubled
  // answer is never taken for the answer to what is sent next; only a
  // modem's report of a lost carrier stays.
  void Forget();

  // Reads and forgets whatever is waiting on the line already: bytes left
  // from before the call are no answer to it.
  void DropPending();

  bool failed() const { return failed_; }

 private:
  // One bounded read into the queue; false when the port failed.
  bool ReadSome(int limit_ms);

  platform::SerialPort& port_;
  TapAnswerParser parser_;
  std::deque<TapAnswer> queued_;
  bool failed_ = false;
};

// Whether an answer is the modem's report of a lost carrier.
bool IsNoCarrier(const TapAnswer& answer);

}  // namespace velqo
