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

}  // namespace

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
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (pending_[at] != kEsc) {
      events_.push_back(KeyDown(VirtualKeyOf(static_cast<unsigned char>(pending_[at]))));
      ++at;
      continue;
    }
    pending_.erase(0, at);
    at = 0;
    std::size_t length = SequenceLength();
    if (length == 0) {
      if (!final) return;  // the rest of a sequence may still come
      // Nothing more is coming: a lone ESC is the Esc key, a cut-off sequence is another key.
      length = pending_.size() == 1 ? 1 : pending_.size();
    }
    events_.push_back(KeyDown(length == 1 ? 27 : kOtherKey));
    at = length;
  }
  pending_.erase(0, at);
}

}  // namespace velqo::platform::posix
