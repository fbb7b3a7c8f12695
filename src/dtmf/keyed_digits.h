// The numbers that the modem dials or keys in, taken from form fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqo {

// What a field keys in: after its leading blanks, a plain run of decimal
// digits stands as typed, leading zeros and any length included (telephone
// numbers and call-back numbers are digit strings, not quantities). Any
// other text must be a whole number and is keyed in as its plain decimal
// form ("$1F" keys "31", "+7" keys "7"). Empty when it is neither.
std::optional<std::string> KeyedDigits(std::string_view field);

}  // namespace velqo
