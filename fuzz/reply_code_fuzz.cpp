// The codes of replies read in pieces of any shape. Every reply handed back
// carries a code only where its deciding line begins with one; a reply cut
// anywhere across two reads still shows the code it had whole; and every
// line a reply keeps came from what was read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "results/reply_code.h"

namespace {

void CheckReplies(const std::vector<std::string>& reads) {
  const std::vector<velqo::ParsedReply> replies = velqo::ParseReplies(reads);
  FUZZ_CHECK(replies.size() == reads.size());
  std::string all;
  for (const std::string& read : reads) all += read;
  for (const velqo::ParsedReply& reply : replies) {
    FUZZ_CHECK(reply.code == velqo::LineCode(reply.line));
    if (reply.code) FUZZ_CHECK(*reply.code >= 100 && *reply.code <= 999);
    FUZZ_CHECK(reply.line.find('\n') == std::string::npos);
    FUZZ_CHECK(all.find(reply.line) != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // One well-formed reply, cut at every place: the first piece's reply has
  // the whole reply's code.
  const int code = input.ConsumeIntegralInRange<int>(100, 999);
  const std::string whole = std::to_string(code) + " " + input.ConsumeRandomLengthString(40) + "\r\n";
  if (whole.find('\n') == whole.size() - 1) {
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      const std::vector<velqo::ParsedReply> split = velqo::ParseReplies({whole.substr(0, cut), whole.substr(cut)});
      FUZZ_CHECK(split[0].code == code);
    }
  }
  std::vector<std::string> reads;
  while (input.remaining_bytes() > 0 && reads.size() < 16) reads.push_back(input.ConsumeRandomLengthString(128));
  CheckReplies(reads);
  return 0;
}
