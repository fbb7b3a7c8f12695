// One reply of a line server (SNPP, SMTP and any protocol of three-digit
// replies), put together from reads of any size. Pure: fed bytes, it says
// whether the reply is whole.
//
// A reply is whole at its final line: three digits, then a blank or the line
// end. "NNN-" continues it. A first line that carries no code ends the reply
// by itself (a server that speaks no codes gets its words read as they are);
// inside a reply begun with "NNN-" such a line continues it. A reply of more
// lines than the limit, or more bytes, is too long: the reader keeps no more
// than the limit of it. Bytes that come after the final line are not part of
// the reply: they were not asked for, and are kept apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "line_protocol/line_reader.h"

namespace velqo {

struct ReplyLimits {
  std::size_t lines = 1000;
  std::size_t bytes = 64 * 1024;
};

enum class ReplyState {
  kPartial,   // no final line yet
  kComplete,  // the final line has come
  kTooLong,   // past a limit before the final line came
};

class ReplyReader {
 public:
  explicit ReplyReader(ReplyLimits limits = {});

  // Takes the bytes of one read. Once the reply is complete or too long,
  // further bytes are kept as unasked().
  ReplyState Feed(std::string_view bytes);
  ReplyState state() const { return state_; }

  // The reply as it came, line ends included; while partial, what has come.
  std::string reply() const { return state_ == ReplyState::kPartial ? reply_ + lines_.pending() : reply_; }
  // Bytes that came after the final line.
  std::string unasked() const { return state_ == ReplyState::kComplete ? lines_.pending() : std::string(); }

  // The kind of one line, without its line end.
  enum class LineKind { kFinal, kContinued, kNoCode };
  static LineKind KindOf(std::string_view line);
  // The code of a whole reply's final line; 0 when it carries none.
  static int FinalCode(std::string_view reply);

 private:
  ReplyState TooLong(std::string_view taken, bool keep_rest = true);

  ReplyLimits limits_;
  LineReader lines_;
  std::string reply_;
  std::size_t line_count_ = 0;
  ReplyState state_ = ReplyState::kPartial;
};

}  // namespace velqo
