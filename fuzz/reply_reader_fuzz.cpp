// Replies put together from pieces of any shape: the state, the reply and
// the unasked bytes never depend on where the reads were cut; the reply is a
// start of what came, within its limits; and a complete reply ends at a
// final line (or is one line that carries no code).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "line_protocol/reply_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  velqo::ReplyLimits limits;
  if (input.ConsumeBool()) limits = {input.ConsumeIntegralInRange<std::size_t>(1, 8),
                                     input.ConsumeIntegralInRange<std::size_t>(1, 256)};
  const std::string bytes = input.ConsumeRandomLengthString(1 << 17);
  velqo::ReplyReader whole(limits);
  whole.Feed(bytes);
  velqo::ReplyReader pieces(limits);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, bytes.size() - at);
    pieces.Feed(std::string_view(bytes).substr(at, piece));
    at += piece;
  }
  FUZZ_CHECK(pieces.state() == whole.state());
  FUZZ_CHECK(pieces.reply() == whole.reply());
  FUZZ_CHECK(pieces.unasked() == whole.unasked());
  const std::string reply = whole.reply();
  FUZZ_CHECK(bytes.compare(0, reply.size(), reply) == 0);
  FUZZ_CHECK(reply.size() <= limits.bytes || whole.state() == velqo::ReplyState::kPartial);
  if (whole.state() == velqo::ReplyState::kComplete) {
    FUZZ_CHECK(reply + whole.unasked() == bytes);
    FUZZ_CHECK(!reply.empty() && reply.back() == '\n');
    const std::size_t start = reply.size() < 2 ? std::string::npos : reply.rfind('\n', reply.size() - 2);
    const std::string last = reply.substr(start == std::string::npos ? 0 : start + 1);
    const auto kind = velqo::ReplyReader::KindOf(velqo::LineReader::WithoutLineEnd(last));
    FUZZ_CHECK(kind == velqo::ReplyReader::LineKind::kFinal ||
               (kind == velqo::ReplyReader::LineKind::kNoCode && start == std::string::npos));
  }
  return 0;
}
