// Any bytes as one line of printable ASCII, for the files and reports that
// the plugin writes as text: every byte outside printable ASCII, and the
// backslash, becomes \xNN (two lower-case hex digits). Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqo {

std::string EscapedText(std::string_view bytes);
// The bytes back; nothing when the text holds a byte that is never written
// (outside printable ASCII) or a backslash that starts no \xNN.
std::optional<std::string> UnescapedText(std::string_view text);

}  // namespace velqo
