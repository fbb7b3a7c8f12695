/*
 * Works out retry waits and the cutoff, in seconds.
 */
#include "outbox/retry_schedule.h"

namespace velqo {

int64_t RetryDelaySeconds(int tries) {
  constexpr int64_t kMinutes[] = {1, 5, 15};
  const int64_t minutes = tries >= 1 && tries <= 3 ? kMinutes[tries - 1] : 60;
  return minutes * 60;
}

bool GivesUp(int64_t created, int64_t next_due, int limit_hours) {
  // With 24 hours, exactly 86400 seconds is still within the limit; the cast keeps large limits
  // from overflowing int.
  return next_due - created > static_cast<int64_t>(limit_hours) * 3600;
}

}  // namespace velqo
