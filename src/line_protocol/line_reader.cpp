#include "line_protocol/line_reader.h"

namespace velqo {

LineReader::Next LineReader::Take(std::string* line) {
  const std::size_t end = pending_.find('\n');
  if (end != std::string::npos && end < max_line_bytes_) {
    line->assign(pending_, 0, end + 1);
    pending_.erase(0, end + 1);
    return Next::kLine;
  }
  if (end == std::string::npos && pending_.size() < max_line_bytes_) return Next::kNone;
  // Only what the limit allows is ever kept of a line that is too long.
  if (pending_.size() > max_line_bytes_) pending_.resize(max_line_bytes_);
  return Next::kTooLong;
}

std::string_view LineReader::WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace velqo
