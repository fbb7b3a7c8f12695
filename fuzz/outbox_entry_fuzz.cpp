// Outbox entry files of any bytes. A file that reads as an entry writes back
// as a text that reads as the same entry and writes the same; a file that
// does not read is damaged or newer, never half an entry. And an entry of any
// values writes a text of printable lines that reads back whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "outbox/outbox_entry.h"

namespace {

using velqo::EntryProblem;
using velqo::OutboxEntry;

bool Same(const OutboxEntry& a, const OutboxEntry& b) {
  return a.route == b.route && a.pager_id == b.pager_id && a.part == b.part && a.created == b.created &&
         a.tries == b.tries && a.due == b.due && a.state == b.state && a.last.outcome == b.last.outcome &&
         a.last.cause == b.last.cause && a.last.command == b.last.command && a.last.words == b.last.words &&
         a.values == b.values;
}

void CheckText(const std::string& text) {
  EntryProblem problem = EntryProblem::kNone;
  const std::optional<OutboxEntry> entry = velqo::DecodeEntry(text, &problem);
  if (!entry) {
    FUZZ_CHECK(problem == EntryProblem::kDamaged || problem == EntryProblem::kNewer);
    return;
  }
  FUZZ_CHECK(problem == EntryProblem::kNone);
  const std::string again = velqo::EncodeEntry(*entry);
  const std::optional<OutboxEntry> back = velqo::DecodeEntry(again, &problem);
  FUZZ_CHECK(back && Same(*back, *entry));
  FUZZ_CHECK(velqo::EncodeEntry(*back) == again);
}

void CheckEntry(FuzzedDataProvider& input) {
  OutboxEntry entry;
  entry.route = input.ConsumeRandomLengthString(8);
  if (entry.route.empty()) entry.route = "snpp";
  entry.pager_id = input.ConsumeRandomLengthString(16);
  entry.part = input.ConsumeRandomLengthString(8);
  entry.created = input.ConsumeIntegralInRange<int64_t>(0, INT64_MAX / 2);
  entry.tries = input.ConsumeIntegralInRange<int>(0, 1000000);
  entry.due = input.ConsumeIntegralInRange<int64_t>(0, INT64_MAX / 2);
  entry.state = static_cast<velqo::EntryState>(input.ConsumeIntegralInRange<int>(0, 2));
  entry.last.outcome = static_cast<velqo::Outcome>(input.ConsumeIntegralInRange<int>(0, 5));
  entry.last.cause = static_cast<velqo::Cause>(input.ConsumeIntegralInRange<int>(0, 11));
  entry.last.command = input.ConsumeRandomLengthString(8);
  entry.last.words = input.ConsumeRandomLengthString(32);
  const char* names[] = {"host", "text", "password", "port", "a_b9"};
  for (const char* name : names) {
    if (input.ConsumeBool()) entry.values.Put(name, input.ConsumeRandomLengthString(64), input.ConsumeBool());
  }
  const std::string text = velqo::EncodeEntry(entry);
  for (unsigned char c : text) FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));
  EntryProblem problem = EntryProblem::kDamaged;
  const std::optional<OutboxEntry> back = velqo::DecodeEntry(text, &problem);
  FUZZ_CHECK(back && Same(*back, entry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CheckText(std::string(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  CheckEntry(input);
  return 0;
}
