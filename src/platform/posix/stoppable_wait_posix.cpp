/*
 * Polls in slices of at most 100 ms against one deadline fixed at the start, so neither signals
 * nor slicing lengthen the total wait.
 */
#include "platform/posix/stoppable_wait_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/platform.h"

namespace velqo::platform::posix {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest a wait goes without looking at a request to stop.
constexpr int kSliceMs = 100;

int LeftMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

int StoppablePoll(pollfd* fds, nfds_t count, int ms) {
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    if (StopRequested()) return 0;
    const int left = LeftMs(deadline);
    const int ready = ::poll(fds, count, std::min(left, kSliceMs));
    if (ready != 0) {
      if (ready > 0 || errno != EINTR) return ready;
      continue;
    }
    // This slice covered all the time that was left: a 250 ms wait polls for 100, 100 and about 50
    // ms, then ends here.
    if (left <= kSliceMs) return 0;
  }
}

}  // namespace velqo::platform::posix
