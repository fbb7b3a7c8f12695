#include "log/server_words.h"

#include <cstdio>

#include "text/utf8.h"

namespace velqo {
namespace {

// The escaped words, built piece by piece up to the limit.
class Words {
 public:
  // False when the piece no longer fits: the words end before it.
  bool Add(std::string_view piece) {
    if (out_.size() + piece.size() > kMaxLoggedWords) return false;
    out_.append(piece);
    return true;
  }
  bool AddHex(unsigned char byte) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    return Add(hex);
  }
  // C0 controls, DEL, and each CR and LF as words a reader sees; the byte
  // itself otherwise.
  bool AddByte(unsigned char byte) {
    if (byte == '\r') return Add("\\r");
    if (byte == '\n') return Add("\\n");
    if (byte < 0x20 || byte == 0x7F) return AddHex(byte);
    const char c = static_cast<char>(byte);
    return Add(std::string_view(&c, 1));
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// How far the words got before the limit: all of them, or not.
bool Escaped866(std::string_view words, Words* out) {
  for (const char c : words) {
    if (!out->AddByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool EscapedUtf8(std::string_view words, Words* out) {
  if (!IsValidUtf8(words)) {
    for (const char c : words) {
      const auto byte = static_cast<unsigned char>(c);
      if (!(byte > 0x7F ? out->AddHex(byte) : out->AddByte(byte))) return false;
    }
    return true;
  }
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t start = at;
    const char32_t code_point = *NextCodePoint(words, &at);
    bool fits = true;
    if (code_point >= 0x80 && code_point <= 0x9F) {
      std::string hex;
      for (std::size_t i = start; i < at; ++i) {
        char one[5];
        std::snprintf(one, sizeof one, "\\x%02x", static_cast<unsigned char>(words[i]));
        hex += one;
      }
      fits = out->Add(hex);
    } else if (code_point >= 0x80) {
      fits = out->Add(words.substr(start, at - start));
    } else {
      fits = out->AddByte(static_cast<unsigned char>(code_point));
    }
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::string ServerWordsForLog(std::string_view reply, LogText text) {
  std::string_view words = reply;
  std::string line_end;
  if (!words.empty() && words.back() == '\n') {
    words.remove_suffix(1);
    if (!words.empty() && words.back() == '\r') {
      words.remove_suffix(1);
      if (text == LogText::kCodePage866) line_end = "\r";
    }
  }
  Words out;
  const bool whole = text == LogText::kUtf8 ? EscapedUtf8(words, &out) : Escaped866(words, &out);
  std::string logged = out.Take();
  if (!whole) logged += "... (" + std::to_string(words.size()) + " bytes)";
  return logged + line_end;
}

LogText SendLogText() { return LogText::kCodePage866; }

}  // namespace velqo
