/*
 * Writes bytes as printable ASCII with \xNN escapes and reads them back. Because the backslash is
 * escaped too, one in the written text can only start an escape, and reading gives back the same
 * bytes.
 */
#include "text/escaped_text.h"

#include "text/hex_digit.h"

namespace velqo {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string EscapedText(std::string_view bytes) {
  std::string out;
  // Unsigned, so that the shift below stays within kHex: 0xE9 gives digits 14 and 9, \xe9.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> UnescapedText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) return std::nullopt;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    // The last digit stands at i + 3, so an escape cut short by the end of the text is refused.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const int high = HexDigit(text[i + 2]), low = HexDigit(text[i + 3]);
    // Reading is wider than writing: \x4A is taken as J, though EscapedText writes neither
    // capitals nor an escaped J.
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return out;
}

}  // namespace velqo
