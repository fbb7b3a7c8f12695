// The files that the host reads whole (the answers, the editor's text) are
// read up to a limit, so that /dev/zero or a pipe that never ends cannot use
// up the memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velqo::host {

// Far more than any answers file or message text needs.
inline constexpr std::size_t kMaxReadBytes = std::size_t{4} << 20;

// The whole content of `path` ("-": the standard input) when it holds at
// most `limit` bytes; otherwise nothing, with `error` saying why (the limit
// when it was passed).
std::optional<std::string> ReadCapped(const std::string& path, std::size_t limit, std::string* error);

}  // namespace velqo::host
