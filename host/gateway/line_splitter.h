// The lines of a line protocol from bytes that come in any pieces: a line
// ends at LF (a CR before it is dropped), and one longer than the limit is
// refused whole, however it comes, without keeping more than the limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqo::gateway {

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t limit) : limit_(limit) {}

  enum class Next { kNone, kLine, kTooLong };
  // Takes bytes; call Take until it says kNone to get the lines they end.
  void Feed(std::string_view bytes);
  Next Take(std::string* line);
  // Bytes of a line not ended yet.
  bool Partial() const { return pending_.size() > start_ || skipping_; }

 private:
  std::size_t limit_;
  std::string pending_;
  std::size_t start_ = 0;  // where the next line begins in pending_
  bool skipping_ = false;  // the rest of a line that was too long
};

}  // namespace velqo::gateway
