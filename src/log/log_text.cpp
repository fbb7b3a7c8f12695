#include "log/log_text.h"

#include <cstdio>

#include "log/server_words.h"
#include "text/utf8.h"

namespace velqo {
namespace {

std::string Hex(unsigned char byte) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", byte);
  return hex;
}

// A control character as a reader of the log sees it.
std::string ShownControl(unsigned char byte) {
  if (byte == '\r') return "\\r";
  if (byte == '\n') return "\\n";
  return Hex(byte);
}

// The plugin's own text in a UTF-8 log: converted, and on one line.
std::string Utf8Text(std::string_view text) {
  std::string out;
  // No byte of a longer UTF-8 sequence is a CR or an LF.
  for (const char c : Cp866ToUtf8(text)) {
    if (c == '\r' || c == '\n') {
      out += ShownControl(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string ConvertedLine(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string text = IsValidUtf8(line) ? std::string(line) : Cp866ToUtf8(line);
  std::string out;
  for (const char c : text) out += c == '\r' ? std::string("\\r") : std::string(1, c);
  return out + "\n";
}

}  // namespace

std::string LogLineBytes(std::string_view stamp, std::string_view text, const std::optional<std::string_view>& words,
                         platform::LogEncoding encoding, std::string_view after) {
  const bool utf8 = encoding == platform::LogEncoding::kUtf8;
  std::string line(stamp);
  line += utf8 ? Utf8Text(text) : std::string(text);
  if (words) line += ServerWordsForLog(*words, utf8 ? LogText::kUtf8 : LogText::kCodePage866);
  line += utf8 ? Utf8Text(after) : std::string(after);
  return line + (utf8 ? "\n" : "\r\n");
}

bool IsCodePage866Log(std::string_view tail) {
  if (tail.size() >= 2 && tail.substr(tail.size() - 2) == "\r\n") return true;
  // The tail may begin inside a character.
  for (int i = 0; i < 3 && !tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80; ++i) {
    tail.remove_prefix(1);
  }
  return !IsValidUtf8(tail);
}

std::string LogConversion::Take(std::string_view bytes, bool last) {
  pending_.append(bytes);
  std::string out;
  std::size_t from = 0;
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', from)) {
    out += ConvertedLine(std::string_view(pending_).substr(from, end - from));
    from = end + 1;
  }
  pending_.erase(0, from);
  if (last && !pending_.empty()) {
    out += ConvertedLine(pending_);
    pending_.clear();
  }
  return out;
}

}  // namespace velqo
