// The comma lists and the message parts: every item is a maximal run without
// delimiters, never empty; the parts put together give the text back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/lists.h"

namespace {

using velqo::Delimiters;

void CheckList(const std::string& text, const Delimiters& delimiters) {
  const int count = velqo::ListCount(text, delimiters);
  FUZZ_CHECK(count >= 0);
  std::string joined;
  for (int n = 1; n <= count; ++n) {
    const std::string item = velqo::ListItem(n, text, delimiters);
    FUZZ_CHECK(!item.empty());
    for (char c : item) FUZZ_CHECK(!delimiters.test(static_cast<unsigned char>(c)));
    joined += item;
  }
  for (int n : {0, -1, count + 1, count + 2}) FUZZ_CHECK(velqo::ListItem(n, text, delimiters).empty());
  // Delimiters only separate: the items hold every other character, in order.
  std::string kept;
  for (char c : text) {
    if (!delimiters.test(static_cast<unsigned char>(c))) kept += c;
  }
  FUZZ_CHECK(joined == kept);
  // Each item is maximal: items are as many as the runs between delimiters.
  int runs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool inside = !delimiters.test(static_cast<unsigned char>(text[i]));
    const bool before_inside = i > 0 && !delimiters.test(static_cast<unsigned char>(text[i - 1]));
    if (inside && !before_inside) ++runs;
  }
  FUZZ_CHECK(count == runs);
}

void CheckParts(const std::string& text, int cut, bool reverse) {
  const int count = velqo::PartCount(text, cut);
  if (cut < 1) {
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(velqo::PartAt(text, 1, cut).empty());
    return;
  }
  FUZZ_CHECK(static_cast<long long>(count) == (static_cast<long long>(text.size()) + cut - 1) / cut);
  std::string forward;
  for (int j = 1; j <= count; ++j) {
    const std::string part = velqo::PartAt(text, j, cut);
    // Every part but the last holds Cut characters; the last one at least one.
    if (j < count) {
      FUZZ_CHECK(part.size() == static_cast<std::size_t>(cut));
    } else {
      FUZZ_CHECK(!part.empty() && part.size() <= static_cast<std::size_t>(cut));
    }
    FUZZ_CHECK(velqo::PartFromEnd(text, count - j + 1, cut) == part);
    const std::string numbered = velqo::NumberedPart(text, j, cut, reverse);
    const std::string prefix = std::to_string(j) + "/" + std::to_string(count) + " ";
    FUZZ_CHECK(numbered == prefix + (reverse ? velqo::PartFromEnd(text, j, cut) : part));
    forward += part;
  }
  FUZZ_CHECK(forward == text);
  FUZZ_CHECK(velqo::PartAt(text, 0, cut).empty());
  FUZZ_CHECK(velqo::PartAt(text, count + 1, cut).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Delimiters delimiters = velqo::CommaSet();
  // Mostly the comma alone, as every caller passes; sometimes other sets.
  const uint8_t extra = input.ConsumeIntegral<uint8_t>();
  for (int i = 0; i < extra % 4; ++i) delimiters.set(input.ConsumeIntegral<uint8_t>());
  if (extra == 0xFF) delimiters.reset();
  const int cut = input.ConsumeIntegralInRange<int>(-2, 600);
  const bool reverse = input.ConsumeBool();
  const std::string text = input.ConsumeRemainingBytesAsString();
  CheckList(text, delimiters);
  CheckParts(text, cut, reverse);
  return 0;
}
