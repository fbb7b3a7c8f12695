// When a page that was not delivered is tried again, and when that stops.
// Pure, but for the limit that the settings may set.
#pragma once

#include <cstdint>

namespace velqo {

// The limit of hours, unless a setting says otherwise.
inline constexpr int kDefaultRetryHours = 24;

// The hours the outbox tries a page: the stored "retry_hours" when it is a
// positive whole number, else kDefaultRetryHours.
int RetryLimitHours();

// The wait before a page whose `tries`th try failed is due again: 1, 5 and
// 15 minutes after the first three tries, an hour after each one later.
int64_t RetryDelaySeconds(int tries);

// True when a page first sent at `created` is given up instead of being due
// again at `next_due`: by then the limit has passed.
bool GivesUp(int64_t created, int64_t next_due, int limit_hours);

}  // namespace velqo
