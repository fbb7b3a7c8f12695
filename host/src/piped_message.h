// The message "-" of a page in one line when velqo was not opened on an
// editor's file: what comes on the standard input (`df -h | velqo pager:snpp
// -p 1001 -`). It is read the first time the plugin asks for the editor's
// text, which it does only for that message, and then stands for an editor
// of one line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor_document.h"
#include "error_output.h"

namespace velqo::host {

// Far more than the 511 characters a message holds, of any encoding: the
// rest of the input is not read.
inline constexpr std::size_t kPipedReadBytes = 64 * 1024;

struct PipedText {
  std::string cp866;        // the message
  std::size_t lacking = 0;  // characters that code page 866 lacks, become "?"
  bool cut = false;         // the input held more than the message does
};

// The message that the input `bytes` makes, `more` when the input went on
// past them: taken as every outside text is (UTF-8, else code page 866
// bytes), each LF, CR LF or CR made one blank and the last of them dropped,
// and cut to `capacity` characters. Pure.
PipedText MessageFromInput(std::string_view bytes, bool more, std::size_t capacity);

class PipedMessage {
 public:
  // `fd` is the standard input; `taken` when the answers are read from it
  // (--answers -), so that no message can be. Notes (a cut message, letters
  // that became "?") go to `note`.
  PipedMessage(int fd, bool taken, NoteSink note) : fd_(fd), taken_(taken), note_(std::move(note)) {}

  // The document of the message, read on the first call. A standard input
  // that is a terminal, is the answers' or holds nothing ends the run with
  // status 2 (a RunEnd thrown), nothing sent.
  const EditorDocument* Document();

 private:
  int fd_;
  bool taken_;
  NoteSink note_;
  std::optional<EditorDocument> document_;
};

}  // namespace velqo::host
