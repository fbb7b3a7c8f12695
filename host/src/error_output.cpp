/*
 * Writes messages to the error output, or keeps them while output is held. PrintError and
 * PrintLine pass the text through Printable, and Print then either queues the line in g_waiting or
 * emits it at once; HoldErrors(false) writes the queue out in order.
 */
#include "error_output.h"

#include <cstdio>
#include <vector>

#include "text/utf8.h"

namespace velqo::host {
namespace {

bool g_held = false;
std::vector<std::string> g_waiting;

void Emit(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

// Line feeds and escapes count as control characters too, so a message stays on one line and
// cannot steer the terminal.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const std::optional<char32_t> point = NextCodePoint(text, &at);
    if (!point) {
      out += '?';
      ++at;
    } else if (*point < 0x20 || (*point >= 0x7F && *point <= 0x9F)) {
      out += '?';
    } else {
      out.append(text.substr(from, at - from));
    }
  }
  return out;
}

namespace {

void Print(const std::string& line) {
  if (g_held) {
    g_waiting.push_back(line);
  } else {
    Emit(line);
  }
}

}  // namespace

void PrintError(std::string_view message) { Print("velqo: " + Printable(message) + "\n"); }

void PrintLine(std::string_view text) { Print(Printable(text) + "\n"); }

void HoldErrors(bool hold) {
  g_held = hold;
  if (hold) return;
  for (const std::string& line : g_waiting) Emit(line);
  g_waiting.clear();
}

}  // namespace velqo::host
