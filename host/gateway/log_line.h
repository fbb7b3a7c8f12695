// The gateway's lines on the error output, for journald: one line each,
// whole even when threads write at once, controls shown as "?".
#pragma once

#include <string_view>

namespace velqo::gateway {

void Log(std::string_view message);

}  // namespace velqo::gateway
