/*
 * Turns the argument text of the outbox command into an action and runs it. ParseOutboxArgs picks
 * the action, OutboxCommand hands both kinds of retry to RetryOutbox and the rest to ListOutbox,
 * which lists the sendable entries first and the bad ones after them.
 */
#include "outbox/outbox_command.h"

#include <algorithm>
#include <set>
#include <string>

#include "host_interface/msg_ids.h"
#include "outbox/outbox.h"
#include "outbox/outbox_listing.h"
#include "outbox/outbox_state.h"
#include "platform/platform.h"
#include "status/status.h"

namespace velqo {

std::optional<OutboxAction> ParseOutboxArgs(std::string_view args) {
  // A multiset ignores the order of words but counts repeats: "--all --retry" is accepted,
  // "--retry --retry" is not.
  std::multiset<std::string_view> words;
  while (!args.empty()) {
    const std::size_t blank = args.find(' ');
    const std::string_view word = args.substr(0, blank);
    // Leading, trailing or doubled blanks give empty words, which are skipped.
    if (!word.empty()) words.insert(word);
    args = blank == std::string_view::npos ? std::string_view() : args.substr(blank + 1);
  }
  if (words == std::multiset<std::string_view>{"--retry"}) return OutboxAction::kRetryDue;
  if (words == std::multiset<std::string_view>{"--retry", "--all"}) return OutboxAction::kRetryAll;
  if (words == std::multiset<std::string_view>{"--list"}) return OutboxAction::kList;
  return std::nullopt;
}

RunOutput ListOutbox(const Resenders& resenders, const std::string& folder) {
  Outbox outbox(folder);
  RunOutput output;
  if (!outbox.Open()) {
    ReportError(MErrOutboxFolder);
    output.end = RunEnd::kFileError;
    return output;
  }
  OutboxScan scan = outbox.Scan();
  FlightRecords records;
  // Read before the loop, since Resolve needs the records to tell the state of each entry.
  records.Read(outbox, scan.flights);
  std::vector<BadEntry> bad = std::move(scan.bad);
  for (const StoredEntry& stored : scan.entries) {
    const EntryView view = Resolve(stored, records);
    // A readable entry that nothing could send moves to the bad names with its reason, so it
    // appears once in the listing.
    if (const std::string why = WhyUnsendable(view.entry, resenders, outbox); !why.empty()) {
      bad.push_back({stored.file, BadEntry::Kind::kCannotBeSent, why});
      continue;
    }
    output.listing.push_back(ListingLine(view, platform::Current().clock->LocalTimeAt(view.entry.created)));
  }
  // Sorted again because the unsendable entries were appended behind the names Scan had sorted.
  std::sort(bad.begin(), bad.end(), [](const BadEntry& a, const BadEntry& b) { return a.file < b.file; });
  for (const BadEntry& entry : bad) output.listing.push_back(BadListingLine(entry));
  return output;
}

RunOutput OutboxCommand(const std::string& args, const Resenders& resenders) {
  const std::optional<OutboxAction> action = ParseOutboxArgs(args);
  if (!action) {
    // Arguments that do not parse, empty ones included, are reported and nothing is sent or
    // listed.
    ReportError(MErrOutboxArgs);
    return {};
  }
  switch (*action) {
    case OutboxAction::kRetryDue: return RetryOutbox(RetryScope::kDue, resenders);
    case OutboxAction::kRetryAll: return RetryOutbox(RetryScope::kAll, resenders);
    case OutboxAction::kList: break;
  }
  return ListOutbox(resenders);
}

}  // namespace velqo
