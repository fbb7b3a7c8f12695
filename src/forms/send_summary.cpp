/*
 * Builds a send's log line in one pass, running each typed value through OneLine while the
 * caller's literal pieces go in as they are.
 */
#include "forms/send_summary.h"

#include "conversation/conversation.h"

namespace velqo {

std::string SummaryLine(const SendSummary& summary) {
  std::string line = std::string(summary.tag) + " To: " + OneLine(summary.pager_ids) + ". Message: " +
                     summary.message_opening + OneLine(summary.message) + "\" via " + OneLine(summary.via);
  if (!summary.hold.empty()) line += " (Hold message until " + OneLine(summary.hold) + summary.hold_closing;
  return line;
}

}  // namespace velqo
