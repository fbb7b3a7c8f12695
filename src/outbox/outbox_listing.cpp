#include "outbox/outbox_listing.h"

#include <cstdio>

#include "conversation/conversation.h"
#include "host_interface/msg_ids.h"
#include "results/send_report.h"
#include "text/escaped_text.h"

namespace velqo {
namespace {

// "DD/MM hh:mm", as the log stamps its lines.
std::string Stamp(const platform::LocalTime& at) {
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d %02d:%02d", at.day % 100, at.month % 100, at.hour % 100,
                at.minute % 100);
  return stamp;
}

std::string Name(const OutboxEntry& entry) { return OneLine(PageName(entry.route, entry.pager_id, entry.part)); }

// The last outcome; for a page of unknown delivery "may have arrived" with
// why, in place of "unknown".
std::string Last(const OutboxEntry& entry) {
  std::string text = OutcomeLogText(entry.last);
  const std::string unknown = "unknown";
  if (entry.last.outcome == Outcome::kUnknown && text.rfind(unknown, 0) == 0) {
    text.replace(0, unknown.size(), "may have arrived");
  }
  return OneLine(text);
}

}  // namespace

std::string ListingLine(const EntryView& view, const platform::LocalTime& created) {
  const OutboxEntry& entry = view.entry;
  const std::string head = Name(entry) + "  " + Stamp(created) + "  tries " + std::to_string(entry.tries) + "  ";
  if (view.standing == Standing::kBeingSent) return head + "in-flight  being sent";
  return head + StateWord(entry.state) + "  " + Last(entry);
}

std::string BadListingLine(const BadEntry& bad) {
  // A name is any bytes the folder holds: shown as printable text.
  const std::string file = EscapedText(bad.file);
  switch (bad.kind) {
    case BadEntry::Kind::kDamaged: return "damaged " + file;
    case BadEntry::Kind::kNewer: return "newer " + file;
    case BadEntry::Kind::kCannotBeSent: return "cannot be sent " + file + ": " + OneLine(bad.why);
    case BadEntry::Kind::kNoEntry: break;
  }
  return "not an entry " + file + ": " + bad.why;
}

std::string MenuLine(const EntryView& view, const platform::LocalTime& created) {
  const OutboxEntry& entry = view.entry;
  std::string last;
  if (view.standing == Standing::kBeingSent) {
    last = LocalText(MOutboxBeingSent);
  } else if (entry.state == EntryState::kWaiting) {
    last = VerdictText(entry.last);
  } else {
    last = std::string(GetMsg(MOutboxMayHaveArrived)) + ": " + VerdictText(entry.last);
  }
  return Name(entry) + "  " + Stamp(created) + "  " + GetMsg(MOutboxTries) + " " + std::to_string(entry.tries) + "  " +
         OneLine(last);
}

}  // namespace velqo
