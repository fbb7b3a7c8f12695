// The whole-number reader against a second, plain reading of the same rules:
// leading blanks, then a sign and decimal digits within 32 signed bits, or "$"
// and one to eight hexadecimal digits taken as the bit pattern; nothing after.
// The part-length rule of the send forms rests on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/whole_number.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<int32_t> Expected(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at);
  if (rest[0] == '$') {
    const std::string_view digits = rest.substr(1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    for (char c : digits) {
      if (!IsHex(c)) return std::nullopt;
    }
    return static_cast<int32_t>(std::stoul(std::string(digits), nullptr, 16));
  }
  bool negative = false;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  for (char c : rest) {
    if (!IsDigit(c)) return std::nullopt;
  }
  // Leading zeros do not count towards the size of the number.
  const std::size_t first = rest.find_first_not_of('0');
  const std::string_view significant = first == std::string_view::npos ? std::string_view("0") : rest.substr(first);
  if (significant.size() > 10) return std::nullopt;
  const int64_t magnitude = std::stoll(std::string(significant));
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> read = velqo::ReadWholeNumber(text);
  FUZZ_CHECK(read == Expected(text));
  // The fallback is taken exactly when the text is no number.
  FUZZ_CHECK(velqo::WholeNumberOr(text, 12345) == read.value_or(12345));
  // A part length is either not given or a positive number.
  FUZZ_CHECK(velqo::PartLengthUsable(text) == (text.empty() || (read && *read >= 1)));
  if (read && text.find('$') == std::string_view::npos) {
    // A decimal number reads back from its plain form, and that form has no
    // plus sign and no leading zeros.
    const std::string plain = std::to_string(*read);
    FUZZ_CHECK(velqo::ReadWholeNumber(plain) == read);
    FUZZ_CHECK(plain[0] != '+' && (plain == "0" || plain[plain[0] == '-' ? 1 : 0] != '0'));
  }
  return 0;
}
