// The codes of a server's replies, as the steps of one conversation read
// them. Pure: no state, no host.
//
// A reply's code is the three digits that begin its last line (a multi-line
// reply is decided by its last line; a line end is LF or CR LF). A line that
// begins with fewer than three digits, or with three digits and a fourth,
// carries no code. A reply split across reads is put together again: when a
// read ends inside the code of its last line (one or two digits so far), the
// rest of that line is the start of the next read, and it belongs to the
// earlier reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqo {

struct ParsedReply {
  std::optional<int> code;  // 100..999
  std::string line;         // the deciding line, without its line end
};

// The code of one line, if it carries one.
std::optional<int> LineCode(std::string_view line);

// The reply of each read, in order; a read that brought nothing ("") has no
// code and no line.
std::vector<ParsedReply> ParseReplies(const std::vector<std::string>& reads);

}  // namespace velqo
