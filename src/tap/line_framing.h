// The framing of a serial line as users write it: "7E1", "8N1" ...
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/serial_port.h"

namespace velqo {

// Data bits (5 to 8), parity (N, E or O, either case) and stop bits (1 or 2),
// at `speed`. Nothing else, blanks included, is taken.
std::optional<platform::LineSettings> ParseFraming(std::string_view framing, uint32_t speed);

}  // namespace velqo
