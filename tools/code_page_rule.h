// How the twelve conversion tables are made from the C library's iconv.
//
// The lower half (0x00 to 0x7F) maps to itself. A byte of the upper half
// becomes the byte of the same character in the target code page; when the
// target lacks that character, or the byte stands for none in the source
// (0x98 in CP1251), it becomes the substitute byte: 0x94 (the black square)
// for KOI8-R targets, "?" for every other. A short list of fixed exceptions
// per pair takes precedence over that rule.
//
// Used by tools/gen_code_pages.cpp, which writes src/text/code_page_tables.cpp,
// and by the test that checks the committed tables against iconv again.
#pragma once

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/code_page.h"

namespace velqo::code_page_rule {

using Table = std::array<uint8_t, 256>;

inline constexpr TCodePage kPages[] = {CP1251, KOI8R, CP866, ISO8859};

inline const char* IconvName(TCodePage page) {
  switch (page) {
    case CP1251: return "CP1251";
    case KOI8R: return "KOI8-R";
    case CP866: return "CP866";
    case ISO8859: return "ISO-8859-5";
  }
  throw std::invalid_argument("unknown code page");
}

// A name for generated identifiers and messages.
inline const char* PageName(TCodePage page) {
  switch (page) {
    case CP1251: return "Cp1251";
    case KOI8R: return "Koi8r";
    case CP866: return "Cp866";
    case ISO8859: return "Iso8859";
  }
  throw std::invalid_argument("unknown code page");
}

inline uint8_t SubstituteFor(TCodePage target) { return target == KOI8R ? 0x94 : 0x3F; }

// One iconv conversion, open for the lifetime of the object.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // The converted bytes; nothing when iconv refuses the input.
  std::optional<std::string> Run(const std::string& input) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string in = input;
    char out[16];
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out;
    std::size_t out_left = sizeof out;
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) {
      return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(out_at - out));
  }

 private:
  iconv_t cd_;
};

// Bytes whose result is fixed whatever the rule gives: `first` to `last` become `result`.
struct Exception {
  uint8_t first;
  uint8_t last;
  uint8_t result;
};

inline std::vector<Exception> ExceptionsFor(TCodePage source, TCodePage target) {
  if (source == CP866 && target == CP1251) return {{0xF9, 0xF9, 0xB7}, {0xFA, 0xFA, 0x3F}, {0xFF, 0xFF, 0x3F}};
  if (source == CP866 && target == KOI8R) {
    return {{0xB0, 0xDF, 0x94}, {0xF9, 0xF9, 0x9E}, {0xFA, 0xFA, 0x94}, {0xFB, 0xFB, 0x94}, {0xFF, 0xFF, 0x94}};
  }
  if (source == CP866 && target == ISO8859) return {{0xFF, 0xFF, 0x3F}};
  if (source == CP1251 && target == KOI8R) return {{0x95, 0x95, 0x95}};
  if (source == CP1251 && target == CP866) return {{0xA0, 0xA0, 0x20}, {0xAD, 0xAD, 0x2D}, {0xB7, 0xB7, 0xF9}};
  if (source == KOI8R && target == CP1251) return {{0x95, 0x95, 0x95}};
  if (source == KOI8R && target == CP866) {
    return {{0x80, 0x92, 0x3F}, {0xA0, 0xA2, 0x3F}, {0xA4, 0xB2, 0x3F}, {0xB4, 0xBE, 0x3F},
            {0x95, 0x95, 0x3F}, {0x96, 0x96, 0x3F}, {0x9A, 0x9A, 0x20}, {0x9E, 0x9E, 0xF9}};
  }
  if (source == ISO8859 && target == CP866) return {{0xA0, 0xA0, 0x20}, {0xAD, 0xAD, 0x2D}};
  return {};
}

// The table for (source, target), which must differ.
inline Table DeriveTable(TCodePage source, TCodePage target) {
  // Through UTF-32: one character per byte of a single-byte code page.
  Iconv decode("UTF-32LE", IconvName(source));
  Iconv encode(IconvName(target), "UTF-32LE");
  Table table{};
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    if (b < 0x80) {
      table[byte] = byte;
      continue;
    }
    table[byte] = SubstituteFor(target);
    const std::optional<std::string> character = decode.Run(std::string(1, static_cast<char>(byte)));
    if (!character) continue;
    const std::optional<std::string> encoded = encode.Run(*character);
    if (encoded && encoded->size() == 1) table[byte] = static_cast<uint8_t>((*encoded)[0]);
  }
  for (const Exception& exception : ExceptionsFor(source, target)) {
    for (int b = exception.first; b <= exception.last; ++b) table[static_cast<std::size_t>(b)] = exception.result;
  }
  return table;
}

}  // namespace velqo::code_page_rule
