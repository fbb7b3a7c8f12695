/*
 * Takes the retry limit from the settings, bounded to fit an int.
 */
#include <cstdint>

#include "outbox/retry_schedule.h"
#include "settings/settings.h"

namespace velqo {

int RetryLimitHours() { return StoredNumberOr(kRetryHoursValue, kDefaultRetryHours, 1, INT32_MAX); }

}  // namespace velqo
