// Lines out of a byte stream that arrives in pieces of any size, as a client
// reads a server's replies or a server reads its client's commands. Pure: it
// is fed bytes and hands back whole lines; it never reads or waits itself.
//
// A line ends at LF; a CR just before it belongs to the line end. A line that
// grows past the limit without its LF is too long: the reader says so and
// keeps no more of it than the limit, so a peer that never ends a line costs
// a bounded amount of memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqo {

class LineReader {
 public:
  // `max_line_bytes`: the longest line taken, its line end included.
  explicit LineReader(std::size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

  // Keeps `bytes` after what was fed before.
  void Feed(std::string_view bytes) { pending_.append(bytes); }

  enum class Next {
    kLine,     // `line` holds the next whole line, its line end included
    kNone,     // no whole line yet
    kTooLong,  // the next line is past the limit and still has no end
  };
  // Takes the next whole line out of what was fed. After kTooLong the reader
  // holds the first `max_line_bytes` of that line; Clear() goes on afresh.
  Next Take(std::string* line);

  // What was fed and not yet taken as a line.
  const std::string& pending() const { return pending_; }
  void Clear() { pending_.clear(); }

  // `line` without its line end (LF, or CR LF).
  static std::string_view WithoutLineEnd(std::string_view line);

 private:
  std::size_t max_line_bytes_;
  std::string pending_;
};

}  // namespace velqo
