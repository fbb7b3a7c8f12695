// The bytes of the send log's lines as the file holds them, in the log's
// own text, and a log of code page 866 with CR LF made over into UTF-8 with
// LF. Pure.
//
// The texts given to the log are the plugin's own, in code page 866; a
// server's words after them are not, and are written in the log's own way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace velqo {

// One line of the log: `stamp`, `text`, a server's `words` when there are
// any, and the line end. In code page 866 the text is written as it is, the
// words as log/server_words.h keeps them in code page 866 text, and CR LF
// ends the line. In UTF-8 the text is converted from code page 866, a CR or
// LF in it written "\r" or "\n" so that every line stays one line; the words
// as log/server_words.h keeps them in UTF-8 text; LF ends the line. `after`
// is more text of the plugin's own, after the words, written as `text` is.
std::string LogLineBytes(std::string_view stamp, std::string_view text, const std::optional<std::string_view>& words,
                         platform::LogEncoding encoding, std::string_view after = {});

// True when the end of a log shows a log of code page 866 with CR LF: its
// last line ends with CR LF, or it is not valid UTF-8.
bool IsCodePage866Log(std::string_view tail);

// The bytes of a log of code page 866 with CR LF made over, piece by piece:
// each line loses the CRs at its end (CR LF, and the CR CR LF after a
// server's reply), a line that is valid UTF-8 stays as it is and any other is
// converted from code page 866, and a CR left inside a line is written "\r".
class LogConversion {
 public:
  // What the bytes make, up to the last whole line; with `last`, the rest too.
  std::string Take(std::string_view bytes, bool last);

 private:
  std::string pending_;  // a line not yet ended
};

}  // namespace velqo
