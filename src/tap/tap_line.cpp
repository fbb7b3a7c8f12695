#include "tap/tap_line.h"

#include <algorithm>

#include "platform/platform.h"

namespace velqo {

bool IsNoCarrier(const TapAnswer& answer) {
  return answer.kind == TapAnswer::kLine && ClassifyModemLine(answer.text) == ModemWord::kNoCarrier;
}

bool TapLine::Send(std::string_view bytes) {
  if (failed_) return false;
  std::size_t written = 0;
  if (port_.Write(bytes.data(), bytes.size(), &written) && written == bytes.size()) return true;
  failed_ = true;
  return false;
}

bool TapLine::ReadSome(int limit_ms) {
  char buffer[256];
  std::size_t got = 0;
  if (!port_.Read(buffer, sizeof buffer, limit_ms, &got)) return false;
  std::vector<TapAnswer> answers;
  parser_.Feed(std::string_view(buffer, got), &answers);
  queued_.insert(queued_.end(), answers.begin(), answers.end());
  return true;
}

TapLine::Wait TapLine::Await(int limit_ms, const std::function<bool(const TapAnswer&)>& wanted,
                             std::vector<TapAnswer>* heard) {
  platform::Timer& timer = *platform::Current().timer;
  const uint32_t started = timer.Ticks();
  const uint32_t limit = static_cast<uint32_t>(std::max(limit_ms, 0));
  bool read = false;
  for (;;) {
    while (!queued_.empty()) {
      const TapAnswer answer = queued_.front();
      queued_.pop_front();
      heard->push_back(answer);
      if (wanted(answer)) return Wait::kAnswered;
    }
    if (failed_) return Wait::kFailed;
    // Stopped by a signal: as if the time had passed.
    if (platform::StopRequested()) return Wait::kSilent;
    const uint32_t spent = timer.Ticks() - started;  // unsigned: right across a wrap of the count
    // No limit takes one read of what is there; a line that never falls
    // silent cannot keep it.
    if (limit == 0 ? read : spent >= limit) return Wait::kSilent;
    if (!ReadSome(static_cast<int>(limit - std::min(spent, limit)))) {
      failed_ = true;
      return Wait::kFailed;
    }
    read = true;
  }
}

void TapLine::Forget() {
  std::erase_if(queued_, [](const TapAnswer& answer) { return !IsNoCarrier(answer); });
}

void TapLine::DropPending() {
  std::vector<TapAnswer> stale;
  Await(0, [](const TapAnswer&) { return false; }, &stale);
  queued_.clear();
}

}  // namespace velqo
