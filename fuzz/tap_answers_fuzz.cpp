// The reading of a paging terminal's and a modem's answers: the same answers
// in whatever pieces the bytes come, every ACK, NAK and RS byte an answer of
// its own, and lines that are never empty, never too long and hold only
// printable 7-bit characters.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "tap/tap_answers.h"

namespace {

using velqo::TapAnswer;
using velqo::TapAnswerParser;

std::vector<TapAnswer> Whole(std::string_view bytes) {
  TapAnswerParser parser;
  std::vector<TapAnswer> answers;
  parser.Feed(bytes, &answers);
  return answers;
}

std::vector<TapAnswer> ByteByByte(std::string_view bytes) {
  TapAnswerParser parser;
  std::vector<TapAnswer> answers;
  for (std::size_t i = 0; i < bytes.size(); ++i) parser.Feed(bytes.substr(i, 1), &answers);
  return answers;
}

// Pieces whose lengths come from the bytes at their starts.
std::vector<TapAnswer> InPieces(std::string_view bytes) {
  TapAnswerParser parser;
  std::vector<TapAnswer> answers;
  while (!bytes.empty()) {
    const std::size_t length = static_cast<unsigned char>(bytes[0]) % 9 + 1;
    const std::string_view piece = bytes.substr(0, length);
    parser.Feed(piece, &answers);
    bytes.remove_prefix(piece.size());
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<TapAnswer> answers = Whole(bytes);
  FUZZ_CHECK(answers == ByteByByte(bytes));
  FUZZ_CHECK(answers == InPieces(bytes));
  FUZZ_CHECK(answers.size() <= size);

  std::size_t acks = 0, naks = 0, abandons = 0;
  for (const char c : bytes) {
    const char seven = static_cast<char>(c & 0x7F);
    acks += seven == '\x06';
    naks += seven == '\x15';
    abandons += seven == '\x1e';
  }
  std::size_t seen_acks = 0, seen_naks = 0, seen_abandons = 0;
  for (const TapAnswer& answer : answers) {
    seen_acks += answer.kind == TapAnswer::kAck;
    seen_naks += answer.kind == TapAnswer::kNak;
    seen_abandons += answer.kind == TapAnswer::kAbandon;
    if (answer.kind != TapAnswer::kLine) {
      FUZZ_CHECK(answer.text.empty());
      continue;
    }
    FUZZ_CHECK(!answer.text.empty() && answer.text.size() <= velqo::kTapLongestLine);
    for (const char c : answer.text) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  }
  FUZZ_CHECK(seen_acks == acks && seen_naks == naks && seen_abandons == abandons);
  return 0;
}
