// The blocks of a page: within the limit, 7-bit throughout, each checksum
// right, a control character never parted from its SUB, only the last block
// closed by ETX, and the fields read back from the blocks are the page's
// 7-bit texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tap/seven_bit.h"
#include "tap/tap_blocks.h"

namespace {

// The fields of the page as a terminal reads them back from the bodies.
std::string Unescaped(std::string_view body) {
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == velqo::kSub) {
      FUZZ_CHECK(i + 1 < body.size());
      const char c = body[++i];
      FUZZ_CHECK(c >= 0x40 && c < 0x60);
      text.push_back(static_cast<char>(c - 0x40));
    } else {
      FUZZ_CHECK(static_cast<unsigned char>(body[i]) >= 0x20 || body[i] == '\r');
      text.push_back(body[i]);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = data[0];  // the clamping of limits below 16 is tried too
  const std::size_t id_length = data[1] % 32;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string_view id = rest.substr(0, id_length);
  const std::string_view message = rest.substr(id.size());

  const velqo::PageBlocks page = velqo::BuildPageBlocks(id, message, limit);
  const std::size_t bound = limit < velqo::kTapShortestBlockLimit ? velqo::kTapShortestBlockLimit : limit;
  FUZZ_CHECK(!page.blocks.empty());
  std::string bodies;
  for (std::size_t i = 0; i < page.blocks.size(); ++i) {
    const std::string& block = page.blocks[i];
    FUZZ_CHECK(block.size() <= bound && block.size() >= 6);
    for (const char c : block) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
    FUZZ_CHECK(block.front() == velqo::kStx && block.back() == '\r');
    const std::string_view framed = std::string_view(block).substr(0, block.size() - 4);
    FUZZ_CHECK(block.compare(block.size() - 4, 3, velqo::TapChecksum(framed)) == 0);
    const char end = framed.back();
    const bool last = i + 1 == page.blocks.size();
    FUZZ_CHECK((end == velqo::kEtx) == last);
    FUZZ_CHECK(end == velqo::kEtx || end == velqo::kEtb || end == velqo::kUs);
    const std::string_view body = framed.substr(1, framed.size() - 2);
    FUZZ_CHECK(body.empty() || body.back() != velqo::kSub);
    FUZZ_CHECK(end != velqo::kEtb || (!body.empty() && body.back() == '\r'));
    bodies += body;
  }
  const velqo::SevenBitText seven_id = velqo::ToSevenBit(id), seven_message = velqo::ToSevenBit(message);
  FUZZ_CHECK(Unescaped(bodies) == seven_id.text + "\r" + seven_message.text + "\r");
  FUZZ_CHECK(page.replaced == seven_id.replaced + seven_message.replaced);
  return 0;
}
