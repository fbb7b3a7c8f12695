/*
 * Turns a form field into the text a modem keys, trying plain digits before a number so that
 * leading zeros survive.
 */
#include "dtmf/keyed_digits.h"

#include "text/whole_number.h"

namespace velqo {

std::optional<std::string> KeyedDigits(std::string_view field) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = field.substr(start);
  // For example, " 007" gives "007", not "7".
  if (rest.find_first_not_of("0123456789") == std::string_view::npos) return std::string(rest);
  const std::optional<int32_t> number = ReadWholeNumber(field);
  if (!number) return std::nullopt;
  return std::to_string(*number);
}

}  // namespace velqo
