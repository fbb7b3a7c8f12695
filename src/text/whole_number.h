// The whole numbers typed into form fields.
//
// Optional leading blanks, then an optional sign and decimal digits within the
// signed 32-bit range, or "$" and one to eight hexadecimal digits taken as the
// 32-bit pattern. Nothing may follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velqo {

std::optional<int32_t> ReadWholeNumber(std::string_view text);

// The number, or `fallback` when the text is no such number.
int32_t WholeNumberOr(std::string_view text, int32_t fallback);

// A part length field of the send forms: empty (the message is not cut) or a
// positive whole number. Zero, a negative number or other text cannot cut a
// message into parts, and the forms refuse it.
bool PartLengthUsable(std::string_view text);

}  // namespace velqo
