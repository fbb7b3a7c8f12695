/*
 * Decodes and encodes UTF-8 one code point at a time. NextCodePoint holds all the checks, and
 * IsValidUtf8 just runs it to the end of the text. A failed decode does not move the offset, so a
 * caller that wants to go on must step over the byte itself.
 */
#include "utf8.h"

namespace velqo::host {

// The end of the text also gives nothing, so callers compare `*at` with the size first to tell it
// from a bad byte.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t* at) {
  const std::size_t i = *at;
  if (i >= text.size()) return std::nullopt;
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    *at = i + 1;
    return lead;
  }
  std::size_t length;
  char32_t point;
  char32_t smallest;
  // The lead gives the length and the top bits, and each later byte adds six: C3 A9 starts as 3
  // and becomes 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte, or a lead that only overlong or too large forms use
  }
  if (text.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  // The lead alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
  // surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
  *at = i + length;
  return point;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!NextCodePoint(text, &at)) return false;
  }
  return true;
}

// The code point is not checked here, so it must be a valid one. U+0416 becomes D0 96.
void AppendUtf8(std::string* out, char32_t point) {
  if (point < 0x80) {
    *out += static_cast<char>(point);
  } else if (point < 0x800) {
    *out += static_cast<char>(0xC0 | (point >> 6));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out += static_cast<char>(0xE0 | (point >> 12));
    *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (point >> 18));
    *out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace velqo::host
