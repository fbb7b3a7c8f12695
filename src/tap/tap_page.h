// One page to a paging terminal, as the outbox keeps it: what a call needs to
// send it, as named texts, and back. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "results/page_values.h"

namespace velqo {

struct TapValues {
  std::string pager_id;
  std::string message;   // CP866, numbered when it is a part
  std::string phone;
  int32_t com_port = 0;
  int32_t dial_mode = 1;  // 1 dials by pulses, any other value by tones
  std::string init;
  std::string password;  // kept sealed
  int32_t speed = 1200;
  std::string framing = "7E1";
  int32_t timeout = 0;   // the pause after each status box, in milliseconds
};

PageValues TapPageValues(const TapValues& values);
// Nothing when a value is missing or a number is no number.
std::optional<TapValues> TapValuesFrom(const PageValues& page);
// Why kept values make no page: a value missing or no number; "" when they do.
std::string TapValuesProblem(const PageValues& page);

}  // namespace velqo
