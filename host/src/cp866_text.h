// The plugin speaks CP866; the terminal, the scripts and the transcript speak
// UTF-8. Every text crosses between them here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velqo::host {

// Every CP866 byte stands for one character, so this never fails.
std::string Cp866ToUtf8(std::string_view text);

// A text from outside the host (the editor's file, an answer, a history
// line, the command line) as the plugin reads it. A leading byte order mark
// goes. Valid UTF-8 is converted character by character, and a character
// that CP866 lacks becomes "?"; anything that is not UTF-8 is taken as CP866
// bytes already, as they stand.
struct OutsideText {
  std::string cp866;
  std::size_t lacking = 0;  // characters that became "?"
};
OutsideText Cp866FromOutside(std::string_view bytes);

// What the host tells on the error output when characters became "?": the
// text's place (a file, an answers line), then how many.
std::string LackingNote(const std::string& where, std::size_t lacking);

// The character that one CP866 byte stands for, as a Unicode code point.
char32_t Cp866CodePoint(unsigned char byte);
// The CP866 byte of a Unicode code point, if CP866 has it.
std::optional<unsigned char> Cp866Byte(char32_t code_point);

}  // namespace velqo::host
