// UTF-8 as the host takes it: each code point in its shortest form, no
// surrogate halves, nothing above U+10FFFF. Everything that reads or writes
// UTF-8 (texts from outside, the error output, the transcript) asks here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velqo::host {

// The code point that starts at `*at`, with `*at` moved past it; nothing
// (and `*at` left where it was) when the bytes there are no valid UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t* at);

bool IsValidUtf8(std::string_view text);

void AppendUtf8(std::string* out, char32_t code_point);

}  // namespace velqo::host
