/*
 * Converts between CP866 and Unicode through iconv. Whole texts go to UTF-8 by one shared
 * Converter; single characters go through two tables built on first use, CodePoints from iconv and
 * Bytes as its inverse. Text from outside is checked first: valid UTF-8 is mapped character by
 * character through Bytes, and other input passes unchanged apart from a leading byte order mark.
 */
#include "cp866_text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <unordered_map>

#include "text/utf8.h"

namespace velqo::host {
namespace {

// Owns one iconv descriptor, closed in the destructor; a copy would close it twice, so copying is
// deleted.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole of `text` converted, or nothing when some of it cannot be.
  std::optional<std::string> Convert(std::string_view text) {
    // Resets the descriptor, as an earlier call that failed may have left it in the middle of a
    // conversion.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* next = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
      if (iconv(cd_, &in, &in_left, &next, &out_left) == static_cast<std::size_t>(-1)) {
        // Only a full output buffer is worth another try. iconv has already moved in and next past
        // what it converted, so the loop goes on from there; next is rebuilt from an offset
        // because resize may move the buffer.
        if (errno != E2BIG) return std::nullopt;
        const std::size_t used = out.size() - out_left;
        out.resize(out.size() * 2);
        next = out.data() + used;
        out_left = out.size() - used;
      }
    }
    // A multibyte input that stops in the middle of a character is refused too.
    if (iconv(cd_, nullptr, nullptr, &next, &out_left) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& ToUtf8() {
  static Converter converter("UTF-8", "CP866");
  return converter;
}

// The code point of each CP866 byte, read off iconv once.
const std::array<char32_t, 256>& CodePoints() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> points{};
    // The LE form writes no byte order mark, so one character is exactly four bytes.
    Converter to_utf32("UTF-32LE", "CP866");
    for (int byte = 0; byte < 256; ++byte) {
      const char in = static_cast<char>(byte);
      const std::optional<std::string> out = to_utf32.Convert(std::string_view(&in, 1));
      char32_t point = U'?';
      if (out && out->size() == 4) {
        point = 0;
        // The low byte comes first, so the loop starts from the last: the bytes 10 04 00 00 in hex
        // give 0x410.
        for (int i = 3; i >= 0; --i) point = (point << 8) | static_cast<unsigned char>((*out)[i]);
      }
      points[byte] = point;
    }
    return points;
  }();
  return table;
}

const std::unordered_map<char32_t, unsigned char>& Bytes() {
  static const std::unordered_map<char32_t, unsigned char> map = [] {
    std::unordered_map<char32_t, unsigned char> bytes;
    const auto& points = CodePoints();
    // Downwards, so the lowest byte wins when several share a code point: a higher byte that came
    // out as "?" cannot displace 0x3F.
    for (int byte = 255; byte >= 0; --byte) bytes[points[byte]] = static_cast<unsigned char>(byte);
    return bytes;
  }();
  return map;
}

}  // namespace

std::string Cp866ToUtf8(std::string_view text) { return ToUtf8().Convert(text).value_or(std::string()); }

OutsideText Cp866FromOutside(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  OutsideText text;
  if (!IsValidUtf8(bytes)) {
    text.cp866 = std::string(bytes);
    return text;
  }
  text.cp866.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    // The dereference rests on the IsValidUtf8 check above.
    const std::optional<unsigned char> byte = Cp866Byte(*NextCodePoint(bytes, &at));
    if (byte) {
      text.cp866 += static_cast<char>(*byte);
    } else {
      text.cp866 += '?';
      ++text.lacking;
    }
  }
  return text;
}

std::string LackingNote(const std::string& where, std::size_t lacking) {
  return where + ": " + std::to_string(lacking) + (lacking == 1 ? " character" : " characters") +
         " that code page 866 lacks became \"?\"";
}

char32_t Cp866CodePoint(unsigned char byte) { return CodePoints()[byte]; }

std::optional<unsigned char> Cp866Byte(char32_t code_point) {
  const auto& bytes = Bytes();
  const auto found = bytes.find(code_point);
  if (found == bytes.end()) return std::nullopt;
  return found->second;
}

}  // namespace velqo::host
