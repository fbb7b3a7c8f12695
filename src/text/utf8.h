// Texts of the console's code page 866 as UTF-8, and back, and UTF-8 read a
// character at a time: each code point in its shortest form, no surrogate
// halves, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velqo {

// The code point that starts at `*at`, with `*at` moved past it; nothing
// (and `*at` left where it was) when the bytes there are no valid UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t* at);

bool IsValidUtf8(std::string_view text);

void AppendUtf8(std::string* out, char32_t code_point);

// Every byte as the character it stands for in code page 866 (0x00 to 0x7F
// as ASCII), encoded in UTF-8.
std::string Cp866ToUtf8(std::string_view text);

// UTF-8 as code page 866 bytes: a character that the code page lacks, and
// every byte of a broken sequence, becomes "?".
std::string Utf8ToCp866(std::string_view text);

}  // namespace velqo
