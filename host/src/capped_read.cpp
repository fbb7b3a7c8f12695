/*
 * Reads a file or the standard input whole into a string, giving up once the content passes a
 * limit. The loop appends blocks of at most 64 KiB until end of file, a read error or one byte too
 * many, and each failure ends as nullopt with a reason in error.
 */
#include "capped_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velqo::host {
namespace {

std::string Size(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::string> ReadCapped(const std::string& path, std::size_t limit, std::string* error) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  bool failed = false, too_long = false;
  for (;;) {
    // One byte past the limit is enough to know that it was passed.
    const std::size_t room = limit + 1 - content.size();
    // With exactly limit bytes read, room is still 1; a request for 0 bytes would return 0 and
    // look like the end of the file.
    const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      failed = true;
      break;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limit) {
      too_long = true;
      break;
    }
  }
  if (!standard_input) ::close(fd);
  if (too_long) *error = "it is longer than " + Size(limit) + ", the most that velqo reads";
  if (failed || too_long) return std::nullopt;
  return content;
}

}  // namespace velqo::host
