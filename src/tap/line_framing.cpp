#include "tap/line_framing.h"

namespace velqo {

std::optional<platform::LineSettings> ParseFraming(std::string_view framing, uint32_t speed) {
  if (framing.size() != 3) return std::nullopt;
  platform::LineSettings settings;
  settings.speed = speed;
  const char bits = framing[0], parity = framing[1], stop = framing[2];
  if (bits < '5' || bits > '8' || (stop != '1' && stop != '2')) return std::nullopt;
  settings.data_bits = bits - '0';
  settings.stop_bits = stop - '0';
  switch (parity) {
    case 'N':
    case 'n':
      settings.parity = platform::Parity::kNone;
      break;
    case 'E':
    case 'e':
      settings.parity = platform::Parity::kEven;
      break;
    case 'O':
    case 'o':
      settings.parity = platform::Parity::kOdd;
      break;
    default:
      return std::nullopt;
  }
  return settings;
}

}  // namespace velqo
