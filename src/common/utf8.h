// Texts of the console's code page 866 as UTF-8, and back.
#pragma once

#include <string>
#include <string_view>

namespace velqo {

// Every byte as the character it stands for in code page 866 (0x00 to 0x7F
// as ASCII), encoded in UTF-8.
std::string Cp866ToUtf8(std::string_view text);

// UTF-8 as code page 866 bytes: a character that the code page lacks, and
// every byte of a broken sequence, becomes "?".
std::string Utf8ToCp866(std::string_view text);

}  // namespace velqo
