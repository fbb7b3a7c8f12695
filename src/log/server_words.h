// What the send log keeps of a server's reply: its words on one line of the
// log, whatever bytes the server sent. Pure.
//
// The reply's final line end is the log's own: in code page 866 text (the
// Windows log) exactly one character, the LF, is dropped from it, so the CR
// of a CR LF stays as it always has; in UTF-8 text the whole CR LF (or LF)
// goes. Every other CR and LF is written "\r" and "\n", every other C0
// control and DEL "\xNN". In code page 866 text the bytes 0x80 to 0x9F are
// letters and stay; UTF-8 text stays UTF-8 when it is valid UTF-8, its C1
// controls (U+0080 to U+009F) written "\xc2\xNN", and when it is not valid
// every byte above 0x7F is written "\xNN". Words that take more than 2 KiB
// so written are cut there, before the character that would pass it, with
// the length of the server's words in bytes noted after them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqo {

enum class LogText {
  kCodePage866,  // the Windows log, read by the file manager's viewer
  kUtf8,         // a log in UTF-8 with LF line ends
};

inline constexpr std::size_t kMaxLoggedWords = 2048;

std::string ServerWordsForLog(std::string_view reply, LogText text);

// The kind of text that a server's words take inside a text of the
// plugin's own (code page 866), such as a result's line: code page 866 on
// every system, since the UTF-8 log of Linux converts such a text whole.
// Words beside a text (SendLog(text, words)) are written in the log's own
// text, which the system's files tell (platform/files.h).
LogText SendLogText();

}  // namespace velqo
