// The plugin speaks CP866; the terminal, the scripts and the transcript speak
// UTF-8. Every text crosses between them here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqo::host {

// Every CP866 byte stands for one character, so this never fails.
std::string Cp866ToUtf8(std::string_view text);
// Empty when `text` is not valid UTF-8 or holds a character that CP866 lacks.
std::optional<std::string> Utf8ToCp866(std::string_view text);

// The character that one CP866 byte stands for, as a Unicode code point.
char32_t Cp866CodePoint(unsigned char byte);
// The CP866 byte of a Unicode code point, if CP866 has it.
std::optional<unsigned char> Cp866Byte(char32_t code_point);

}  // namespace velqo::host
