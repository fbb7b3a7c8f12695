#include <cstdint>

#include "common/retry_schedule.h"
#include "common/settings.h"

namespace velqo {

int RetryLimitHours() { return StoredNumberOr(kRetryHoursValue, kDefaultRetryHours, 1, INT32_MAX); }

}  // namespace velqo
