// The console-input decoder of terminals, fed bytes in pieces of any size:
// the events do not depend on how the bytes were split, nothing stays held
// back once the input is final, and every event is a key-down of a known kind.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix/key_decoder.h"

namespace {

using velqo::platform::InputRecord;
using velqo::platform::posix::KeyDecoder;

std::vector<uint16_t> Keys(KeyDecoder& decoder) {
  std::vector<uint16_t> keys;
  for (const InputRecord& event : decoder.events()) {
    FUZZ_CHECK(event.event_type == velqo::platform::kKeyEvent);
    FUZZ_CHECK(event.key_down);
    keys.push_back(event.virtual_key);
  }
  return keys;
}

bool KnownKey(uint16_t key) {
  return key == 27 || key == KeyDecoder::kOtherKey || key == 13 || key == 9 || key == 8 || key == ' ' ||
         (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string split = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 32));
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  KeyDecoder whole;
  whole.Feed(bytes);
  whole.Decode(/*final=*/true);
  FUZZ_CHECK(!whole.HasPending());
  const std::vector<uint16_t> keys = Keys(whole);

  // The same bytes in pieces whose sizes the input chooses, decoded between
  // the pieces as more may come.
  KeyDecoder pieces;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    std::size_t length = split.empty() ? 1 : static_cast<unsigned char>(split[i % split.size()]) % 8;
    if (length == 0) {
      pieces.Decode(/*final=*/false);  // a look at the terminal that found nothing new
      length = 1;
    }
    pieces.Feed(std::string_view(bytes).substr(at, length));
    pieces.Decode(/*final=*/false);
    at += length;
  }
  pieces.Decode(/*final=*/true);
  FUZZ_CHECK(!pieces.HasPending());
  FUZZ_CHECK(Keys(pieces) == keys);

  // One event per byte at most, at least one for any input; Esc only where an
  // ESC byte stood.
  std::size_t escapes = 0;
  for (char c : bytes) escapes += c == 0x1B;
  std::size_t esc_events = 0;
  for (uint16_t key : keys) {
    FUZZ_CHECK(KnownKey(key));
    esc_events += key == 27;
  }
  FUZZ_CHECK(keys.size() <= bytes.size());
  FUZZ_CHECK(bytes.empty() == keys.empty());
  FUZZ_CHECK(esc_events <= escapes);
  // Bytes without ESC are one key each.
  if (escapes == 0) FUZZ_CHECK(keys.size() == bytes.size());
  // Every event is made of bytes of its own, in order, and together they are
  // all the bytes: what a look gives back starts where a taken event ends.
  FUZZ_CHECK(whole.ends().size() == keys.size());
  for (std::size_t i = 0; i < whole.ends().size(); ++i) {
    FUZZ_CHECK(whole.ends()[i] > (i == 0 ? 0 : whole.ends()[i - 1]));
  }
  FUZZ_CHECK(keys.empty() || whole.ends().back() == bytes.size());
  FUZZ_CHECK(pieces.ends() == whole.ends());
  return 0;
}
