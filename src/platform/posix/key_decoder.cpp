#include "platform/posix/key_decoder.h"

namespace velqo::platform::posix {
namespace {

constexpr char kEsc = 0x1B;

InputRecord KeyDown(uint16_t virtual_key) {
  InputRecord record;
  record.event_type = kKeyEvent;
  record.key_down = true;
  record.virtual_key = virtual_key;
  return record;
}

// Virtual key codes as the Windows console gives them for the same keys:
// letters as their capitals, digits and blanks as themselves.
uint16_t VirtualKeyOf(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<uint16_t>(byte - 'a' + 'A');
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == ' ') return byte;
  if (byte == '\r' || byte == '\n') return 13;
  if (byte == '\t') return 9;
  if (byte == 0x7F || byte == 0x08) return 8;
  return KeyDecoder::kOtherKey;
}

// Esc with modifiers, as terminals that tell them apart send it: the
// sequence from its ESC to its final byte.
bool IsModifiedEsc(std::string_view sequence) {
  // ESC [ 27 ; modifiers ; 27 ~ (xterm's modifyOtherKeys)
  const std::size_t after = sizeof "\x1b[27" - 1;
  if (sequence.substr(0, after) != "\x1b[27") return false;
  std::string_view rest = sequence.substr(after);
  if (rest.size() >= 5 && rest.front() == ';' && rest.substr(rest.size() - 4) == ";27~") {
    const std::string_view modifiers = rest.substr(1, rest.size() - 5);
    return !modifiers.empty() && modifiers.find_first_not_of("0123456789") == std::string_view::npos;
  }
  // ESC [ 27 u and ESC [ 27 ; modifiers[:event] u; event 3 is the key's release.
  if (rest == "u") return true;
  if (rest.size() < 3 || rest.front() != ';' || rest.back() != 'u') return false;
  const std::string_view modifiers = rest.substr(1, rest.size() - 2);
  if (modifiers.empty() || modifiers.find_first_not_of("0123456789:") != std::string_view::npos) return false;
  const std::size_t colon = modifiers.find(':');
  return colon == std::string_view::npos || modifiers.substr(colon + 1) != "3";
}

}  // namespace

void KeyDecoder::Add(uint16_t virtual_key, std::size_t length) {
  events_.push_back(KeyDown(virtual_key));
  ends_.push_back(decoded_ + length);
}

void KeyDecoder::Feed(std::string_view bytes) { pending_.append(bytes); }

std::size_t KeyDecoder::SequenceLength() const {
  if (pending_.size() < 2) return 0;
  const char second = pending_[1];
  if (second == '[') {
    // CSI: parameter and intermediate bytes, then one final byte 0x40..0x7E.
    for (std::size_t i = 2; i < pending_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(pending_[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1;
      if (c < 0x20 || c > 0x3F) return i;  // broken sequence: ends before this byte
    }
    return 0;
  }
  if (second == 'O') return pending_.size() >= 3 ? 3 : 0;
  if (second == kEsc) return 1;  // ESC ESC: the first is an Esc of its own
  return 2;                      // Alt chord
}

void KeyDecoder::Decode(bool final) {
  while (!pending_.empty()) {
    std::size_t length = 1;
    if (pending_[0] != kEsc) {
      Add(VirtualKeyOf(static_cast<unsigned char>(pending_[0])), 1);
    } else {
      length = SequenceLength();
      if (length == 0) {
        if (!final) return;  // the rest of a sequence may still come
        // Nothing more is coming: a lone ESC is the Esc key, a cut-off sequence is another key.
        length = pending_.size();
      }
      const bool esc = length == 1 || IsModifiedEsc(std::string_view(pending_).substr(0, length));
      Add(esc ? 27 : kOtherKey, length);
    }
    pending_.erase(0, length);
    decoded_ += length;
  }
}

}  // namespace velqo::platform::posix
