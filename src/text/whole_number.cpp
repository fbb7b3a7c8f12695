/*
 * Reads a typed decimal or $-hexadecimal number into a signed 32-bit value and refuses whatever
 * does not fit it whole. The other two functions build on that reader and turn a refusal into a
 * fallback value.
 */
#include "text/whole_number.h"

#include "text/hex_digit.h"

namespace velqo {

std::optional<int32_t> ReadWholeNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at == text.size()) return std::nullopt;

  if (text[at] == '$') {
    const std::string_view digits = text.substr(at + 1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t pattern = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      pattern = (pattern << 4) | static_cast<uint32_t>(d);
    }
    // Eight digits fill all 32 bits, the sign included: $FFFFFFFF is -1.
    return static_cast<int32_t>(pattern);
  }

  bool negative = false;
  if (text[at] == '+' || text[at] == '-') {
    negative = text[at] == '-';
    ++at;
  }
  if (at == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so that no length of text can overflow value. 2147483648 itself
    // must pass here, since it is valid after a minus sign; the range check below refuses it
    // without one.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t WholeNumberOr(std::string_view text, int32_t fallback) {
  return ReadWholeNumber(text).value_or(fallback);
}

// The fallback 0 fails the comparison, so text that is no number is refused, and so are blanks
// alone, which are not empty.
bool PartLengthUsable(std::string_view text) { return text.empty() || WholeNumberOr(text, 0) >= 1; }

}  // namespace velqo
