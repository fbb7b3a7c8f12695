// Conversion of Cyrillic texts between four 8-bit code pages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velqo {

enum TCodePage : int { CP1251 = 0, KOI8R = 1, CP866 = 2, ISO8859 = 3 };

inline constexpr int kCodePageCount = 4;

class CodePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 256-byte table for (source, target); null when the two are equal or
// either is no code page.
const uint8_t* CodePageTable(TCodePage source, TCodePage target);

// Converts a text byte for byte through one of the twelve tables.
class TCyrCoder {
 public:
  TCyrCoder() = default;

  bool AutoConvert = false;
  TCodePage Source = CP1251;
  TCodePage Target = KOI8R;

  // Takes a copy of the text; converts it at once when AutoConvert is set.
  void SetText(const std::string& text);
  // Converts the text in place from Source to Target. Throws CodePageError
  // ("Found error in codepage settings") when the two are equal.
  void Convert();
  // The text up to its first zero byte.
  std::string GetText() const;
  const uint8_t* GetTable() const { return CodePageTable(Source, Target); }

 private:
  std::vector<char> buffer_;  // the text and one zero byte; empty before SetText
};

// The text converted from CP866 to `target` (CP1251, KOI8R or ISO8859).
std::string ConvertCodePage(const std::string& text, TCodePage target);

}  // namespace velqo
