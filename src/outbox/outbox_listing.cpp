#include "outbox/outbox_listing.h"

#include <cstdio>

#include "conversation/conversation.h"
#include "host_interface/msg_ids.h"
#include "results/send_report.h"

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

}  // namespace

std::string ListingLine(const OutboxEntry& entry, const platform::LocalTime& created) {
  return Name(entry) + "  " + Stamp(created) + "  tries " + std::to_string(entry.tries) + "  " +
         StateWord(entry.state) + "  " + OneLine(OutcomeLogText(entry.last));
}

std::string BadListingLine(const BadEntry& bad) {
  return (bad.problem == EntryProblem::kNewer ? "newer " : "damaged ") + bad.file;
}

std::string MenuLine(const OutboxEntry& entry, const platform::LocalTime& created) {
  const std::string last =
      entry.state == EntryState::kWaiting ? VerdictText(entry.last) : std::string(GetMsg(MOutboxMayHaveArrived));
  return Name(entry) + "  " + Stamp(created) + "  " + GetMsg(MOutboxTries) + " " + std::to_string(entry.tries) + "  " +
         OneLine(last);
}

}  // namespace velqo
