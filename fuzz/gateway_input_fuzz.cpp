// What callers hand the paging gateway, whatever bytes they are: an SNPP
// client's lines in pieces of any size, a page request's JSON, a webhook's
// notification, a configuration file. The first byte chooses which. Nothing
// may crash, and the SNPP session keeps its rules: each reply one line with
// a three-digit code, and nothing handed over but what a client's SEND gave.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alert_text.h"
#include "fuzz_check.h"
#include "gateway_config.h"
#include "page_api.h"
#include "snpp_session.h"

namespace {

using velqo::gateway::PageRequest;
using velqo::gateway::SnppReply;

class Gate final : public velqo::gateway::SnppGate {
 public:
  bool Serves(std::string_view id) override { return !id.empty() && id[0] != 'x'; }
  bool Login(std::string_view name, const std::optional<std::string>& password) override {
    return !password || (name == "ops" && *password == "pw");
  }
  bool Anonymous() override { return true; }
  SnppReply Send(const PageRequest& request, const std::string& /*caller*/) override {
    FUZZ_CHECK(!request.pager_ids.empty());
    FUZZ_CHECK(request.pager_ids.size() <= velqo::gateway::kSnppMostIds);
    FUZZ_CHECK(request.text.size() <= velqo::gateway::kSnppLineLimit);
    return {250, "Message Queued"};
  }
};

void CheckReplies(const std::string& out) {
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(end - at >= 4);
    for (std::size_t i = at; i < at + 3; ++i) FUZZ_CHECK(out[i] >= '0' && out[i] <= '9');
    FUZZ_CHECK(out[at + 3] == ' ');
    FUZZ_CHECK(out.find_first_of("\r\n", at) == end);
    at = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      // The client's bytes in pieces whose sizes the input's own bytes give.
      Gate gate;
      velqo::gateway::SnppSession session(gate, "127.0.0.1");
      std::size_t at = 0;
      while (at < input.size() && !session.Closed()) {
        const std::size_t piece = 1 + static_cast<unsigned char>(input[at]) % 64;
        const std::string replies = session.Feed(input.substr(at, piece));
        CheckReplies(replies);
        at += piece;
      }
      break;
    }
    case 1: {
      const velqo::gateway::ParsedPageRequest parsed = velqo::gateway::ParsePageRequest(input);
      FUZZ_CHECK(parsed.error.empty() != parsed.request.pager_ids.empty() || !parsed.error.empty());
      break;
    }
    case 2: {
      const velqo::gateway::AlertText text =
          velqo::gateway::AlertPageText(input, velqo::gateway::kDefaultAlertTemplate, 511);
      std::size_t characters = 0;
      for (unsigned char c : text.text) characters += (c & 0xC0) != 0x80;
      FUZZ_CHECK(characters <= 511);
      break;
    }
    default: {
      std::vector<std::string> problems;
      const auto config = velqo::gateway::ParseConfig(input, "gateway.toml", {4444, "/state"}, &problems);
      FUZZ_CHECK(config.has_value() == problems.empty());
      break;
    }
  }
  return 0;
}
