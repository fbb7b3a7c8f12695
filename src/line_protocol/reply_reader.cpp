/*
 * Builds one reply line by line: Feed passes bytes to the line reader, appends each whole line it
 * takes out to the reply, and lets KindOf decide whether that line ends it. Complete and too long
 * are end states that nothing resets, so the next reply needs a new reader.
 */
#include "line_protocol/reply_reader.h"

namespace velqo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ReplyReader::ReplyReader(ReplyLimits limits) : limits_(limits), lines_(limits.bytes) {}

ReplyReader::LineKind ReplyReader::KindOf(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return LineKind::kNoCode;
  if (line.size() == 3 || line[3] == ' ') return LineKind::kFinal;
  if (line[3] == '-') return LineKind::kContinued;
  return LineKind::kNoCode;
}

int ReplyReader::FinalCode(std::string_view reply) {
  // Dropping the last LF first lets rfind find the one before the final line: "250-a\r\n250
  // ok\r\n" gives 250.
  if (!reply.empty() && reply.back() == '\n') reply.remove_suffix(1);
  const std::size_t start = reply.rfind('\n');
  const std::string_view line = LineReader::WithoutLineEnd(reply.substr(start == std::string_view::npos ? 0 : start + 1));
  if (KindOf(line) != LineKind::kFinal) return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

ReplyState ReplyReader::Feed(std::string_view bytes) {
  lines_.Feed(bytes);
  // Bytes are stored before this test, so those arriving after completion stay pending, apart from
  // the reply.
  if (state_ != ReplyState::kPartial) return state_;
  std::string line;
  LineReader::Next next;
  while ((next = lines_.Take(&line)) == LineReader::Next::kLine) {
    // The line has already left the line reader, so it is handed over to be put back before the
    // pending bytes.
    if (reply_.size() + line.size() > limits_.bytes) return TooLong(line);
    if (line_count_ + 1 > limits_.lines) return TooLong({}, /*keep_rest=*/false);
    reply_ += line;
    ++line_count_;
    const LineKind kind = KindOf(LineReader::WithoutLineEnd(line));
    // The count already includes this line, so 1 means the first.
    if (kind == LineKind::kFinal || (kind == LineKind::kNoCode && line_count_ == 1)) {
      state_ = ReplyState::kComplete;
      return state_;
    }
  }
  // A line not ended yet counts against the limit too.
  if (next == LineReader::Next::kTooLong || reply_.size() + lines_.pending().size() > limits_.bytes) {
    return TooLong({});
  }
  return state_;
}

ReplyState ReplyReader::TooLong(std::string_view taken, bool keep_rest) {
  // Past the bytes, the reply keeps what fits within them: the same first
  // bytes however the reads were cut. Past the lines, the lines within them.
  const std::string rest = std::string(taken) + lines_.pending();
  // With a limit of 10 bytes and 8 held, 2 more are kept.
  const std::size_t room = limits_.bytes > reply_.size() ? limits_.bytes - reply_.size() : 0;
  if (keep_rest) reply_ += rest.substr(0, room);
  lines_.Clear();
  state_ = ReplyState::kTooLong;
  return state_;
}

}  // namespace velqo
