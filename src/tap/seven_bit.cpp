#include "tap/seven_bit.h"

#include <array>

namespace velqo {
namespace {

// The Latin form of the small letters а..я (CP866 0xA0-0xAF, 0xE0-0xEF).
constexpr std::array<const char*, 32> kSmallLetters = {
    "a", "b", "v",  "g",  "d",  "e",    "zh", "z", "i", "y", "k",  "l",  "m",  "n",  "o",  "p",
    "r", "s", "t",  "u",  "f",  "kh",   "ts", "ch", "sh", "shch", "", "y", "'", "e", "yu", "ya"};

// 0xF0-0xF7: Ё ё Є є Ї ї Ў ў.
constexpr std::array<const char*, 8> kOtherLetters = {"yo", "yo", "ye", "ye", "yi", "yi", "u", "u"};

// Index into kSmallLetters of a CP866 letter а..я or А..Я; -1 for any other byte.
int RussianLetter(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) return c - 0x80;  // А..Я
  if (c >= 0xA0 && c <= 0xAF) return c - 0xA0;  // а..п
  if (c >= 0xE0 && c <= 0xEF) return c - 0xE0 + 16;  // р..я
  return -1;
}

bool IsCapital(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0x80 && c <= 0x9F) || (c >= 0xF0 && c <= 0xF7 && c % 2 == 0);
}

// By the byte alone: the C library's classes follow the locale.
bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || RussianLetter(c) >= 0 || (c >= 0xF0 && c <= 0xF7);
}

char Capital(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

// The Latin form of a CP866 letter; null for a byte that is none.
const char* LatinForm(unsigned char c) {
  const int russian = RussianLetter(c);
  if (russian >= 0) return kSmallLetters[static_cast<std::size_t>(russian)];
  if (c >= 0xF0 && c <= 0xF7) return kOtherLetters[c - 0xF0];
  return nullptr;
}

// Whether a capital at `at` stands in a run of capitals: the letter after it
// is a capital, or there is no letter after it and the one before is.
bool InCapitals(std::string_view text, std::size_t at) {
  const bool next_letter = at + 1 < text.size() && IsLetter(static_cast<unsigned char>(text[at + 1]));
  if (next_letter) return IsCapital(static_cast<unsigned char>(text[at + 1]));
  return at > 0 && IsCapital(static_cast<unsigned char>(text[at - 1]));
}

void AppendLatin(std::string_view text, std::size_t at, const char* latin, std::string* out) {
  const std::string_view form = latin;
  if (form.empty() || !IsCapital(static_cast<unsigned char>(text[at]))) {
    out->append(form);
    return;
  }
  const bool all = form.size() > 1 && InCapitals(text, at);
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char letter = form[i];
    out->push_back(i == 0 || all ? Capital(letter) : letter);
  }
}

}  // namespace

SevenBitText ToSevenBit(std::string_view cp866) {
  SevenBitText result;
  result.text.reserve(cp866.size());
  for (std::size_t i = 0; i < cp866.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp866[i]);
    if (c < 0x80) {
      result.text.push_back(static_cast<char>(c));
    } else if (const char* latin = LatinForm(c)) {
      AppendLatin(cp866, i, latin, &result.text);
      ++result.transliterated;
    } else if (c == 0xFF) {
      result.text.push_back(' ');
      ++result.transliterated;
    } else if (c == 0xFC) {
      result.text.append("No");
      ++result.transliterated;
    } else {
      result.text.push_back('?');
      ++result.replaced;
    }
  }
  return result;
}

}  // namespace velqo
