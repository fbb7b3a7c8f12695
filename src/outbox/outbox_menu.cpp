#include "outbox/outbox_menu.h"

#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/host_services.h"
#include "host_interface/msg_ids.h"
#include "outbox/outbox.h"
#include "outbox/outbox_listing.h"
#include "outbox/outbox_state.h"
#include "platform/platform.h"
#include "results/send_report.h"
#include "status/status.h"

namespace velqo {
namespace {

constexpr const char kMenuBottom[] = "Enter: choose   Esc: close";

enum class Choice { kSendAgain, kRemove, kNothing };

// The box of one chosen page.
Choice AskAbout(const std::string& line) {
  const int button = ShowBox(0,
                             {GetMsg(MOutboxTitle), line, GetMsg(MOutboxAsk), GetMsg(MOutboxSendButton),
                              GetMsg(MOutboxRemoveButton), GetMsg(MCancelButton)},
                             3);
  if (button == 0) return Choice::kSendAgain;
  if (button == 1) return Choice::kRemove;
  return Choice::kNothing;
}

}  // namespace

RunOutput OutboxMenu(const Resenders& resenders) {
  RunOutput output;
  for (bool first = true;; first = false) {
    Outbox outbox;
    if (!outbox.Open()) {
      ReportError(MErrOutboxFolder);
      return output;
    }
    OutboxScan scan = outbox.Scan();
    FlightRecords records;
    records.Read(outbox, scan.flights);
    std::vector<BadEntry> bad;
    for (const BadEntry& entry : scan.bad) {
      if (entry.kind != BadEntry::Kind::kNoEntry) bad.push_back(entry);
    }
    std::vector<StoredEntry> entries;
    std::vector<EntryView> views;
    for (StoredEntry& stored : scan.entries) {
      EntryView view = Resolve(stored, records);
      if (const std::string why = WhyUnsendable(view.entry, resenders, outbox); !why.empty()) {
        bad.push_back({stored.file, BadEntry::Kind::kCannotBeSent, why});
        continue;
      }
      entries.push_back(std::move(stored));
      views.push_back(std::move(view));
    }
    if (first) ReportBadEntries(bad);
    if (entries.empty()) {
      ShowBox(0, {GetMsg(MOutboxTitle), GetMsg(MOutboxEmpty), GetMsg(MOkButton)}, 1);
      return output;
    }
    std::vector<std::string> lines;
    std::vector<MenuItem> items(entries.size() + 1);
    CopyField(items[0].Text, sizeof items[0].Text, GetMsg(MOutboxSendAll));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      lines.push_back(MenuLine(views[i], platform::Current().clock->LocalTimeAt(views[i].entry.created)));
      CopyField(items[i + 1].Text, sizeof items[i + 1].Text, lines.back());
    }
    const int chosen = ShowMenu(GetMsg(MOutboxTitle), kMenuBottom, kOutboxHelpTopic, items.data(),
                                static_cast<int>(items.size()));
    if (chosen < 0 || chosen >= static_cast<int>(items.size())) return output;
    if (chosen == 0) {
      output.Append(RetryOutbox(RetryScope::kAll, resenders));
      continue;
    }
    const StoredEntry& stored = entries[static_cast<std::size_t>(chosen - 1)];
    switch (AskAbout(lines[static_cast<std::size_t>(chosen - 1)])) {
      case Choice::kSendAgain: output.Append(RetryEntry(stored.file, resenders)); break;
      case Choice::kRemove: RemoveEntry(stored.file); break;
      case Choice::kNothing: break;
    }
  }
}

}  // namespace velqo
