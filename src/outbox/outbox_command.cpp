#include "outbox/outbox_command.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "host_interface/msg_ids.h"
#include "outbox/outbox.h"
#include "outbox/outbox_listing.h"
#include "outbox/outbox_state.h"
#include "platform/platform.h"
#include "status/status.h"

namespace velqo {

std::optional<OutboxAction> ParseOutboxArgs(std::string_view args) {
  std::multiset<std::string_view> words;
  while (!args.empty()) {
    const std::size_t blank = args.find(' ');
    const std::string_view word = args.substr(0, blank);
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
  // One entry at a time, each kept as its line alone: a large outbox is
  // listed in little memory.
  OutboxNames names = outbox.Names();
  FlightRecords records;
  records.Read(outbox, names.flights);
  std::vector<BadEntry> bad = std::move(names.bad);
  struct Row {
    int64_t created;
    std::string pager_id, part, file, line;
  };
  std::vector<Row> rows;
  rows.reserve(names.entries.size());
  for (std::string& file : names.entries) {
    BadEntry::Kind problem = BadEntry::Kind::kDamaged;
    std::optional<OutboxEntry> entry = outbox.ReadEntry(file, &problem);
    if (!entry) {
      bad.push_back({std::move(file), problem, ""});
      continue;
    }
    const EntryView view = Resolve({file, std::move(*entry)}, records);
    if (std::string why = WhyUnsendable(view.entry, resenders, outbox); !why.empty()) {
      bad.push_back({std::move(file), BadEntry::Kind::kCannotBeSent, std::move(why)});
      continue;
    }
    rows.push_back({view.entry.created, view.entry.pager_id, view.entry.part, std::move(file),
                    ListingLine(view, platform::Current().clock->LocalTimeAt(view.entry.created))});
  }
  // Oldest first, the pages of one send in the order of their ids and parts, as the runs take them.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.created, a.pager_id, a.part, a.file) < std::tie(b.created, b.pager_id, b.part, b.file);
  });
  std::sort(bad.begin(), bad.end(), [](const BadEntry& a, const BadEntry& b) { return a.file < b.file; });
  output.listing.reserve(rows.size() + bad.size());
  for (Row& row : rows) output.listing.push_back(std::move(row.line));
  for (const BadEntry& entry : bad) output.listing.push_back(BadListingLine(entry));
  return output;
}

RunOutput OutboxCommand(const std::string& args, const Resenders& resenders) {
  const std::optional<OutboxAction> action = ParseOutboxArgs(args);
  if (!action) {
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
