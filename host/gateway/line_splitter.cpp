/*
 * Buffers bytes and hands out the lines they complete, with one offset marking what is already
 * taken and one flag for dropping an overlong line.
 */
#include "line_splitter.h"

namespace velqo::gateway {

void LineSplitter::Feed(std::string_view bytes) {
  // What lines were taken from goes before the new bytes come.
  if (start_ > 0) {
    pending_.erase(0, start_);
    start_ = 0;
  }
  pending_.append(bytes);
}

LineSplitter::Next LineSplitter::Take(std::string* line) {
  for (;;) {
    const std::size_t end = pending_.find('\n', start_);
    if (skipping_) {
      if (end == std::string::npos) {
        pending_.clear();
        start_ = 0;
        return Next::kNone;
      }
      start_ = end + 1;
      skipping_ = false;
      continue;
    }
    if (end == std::string::npos) {
      if (pending_.size() - start_ <= limit_) return Next::kNone;
      pending_.clear();
      start_ = 0;
      // The refusal is reported once, here; later calls drop bytes silently up to the LF.
      skipping_ = true;
      return Next::kTooLong;
    }
    std::size_t length = end - start_;
    // For "ab\r\n" at offset 0, end is 3 and length goes from 3 to 2.
    if (length > 0 && pending_[end - 1] == '\r') --length;
    const std::size_t begin = start_;
    start_ = end + 1;
    if (length > limit_) return Next::kTooLong;
    line->assign(pending_, begin, length);
    return Next::kLine;
  }
}

}  // namespace velqo::gateway
