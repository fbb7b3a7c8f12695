// The end of a send: what was not delivered is kept in the outbox for
// sending again, or said to be lost, and one box lists it.
#pragma once

#include <vector>

#include "common/send_results.h"

namespace velqo {

// The most pages the box lists; the rest are in the send log.
inline constexpr int kReportPageLines = 10;
// The widest line of the box, so that it fits a screen of 80 columns.
inline constexpr std::size_t kReportWidth = 72;

// Keeps each page of the send that was not delivered (refused for now, not
// sent, or unknown) in the outbox; one refused for good is not kept. Then
// reports them all. The results of the send, for the host.
RunOutput FinishSend(SendResults& results);

// What became of a page and why, in the user's words: "refused for now
// (PAGE: 450 Try later)".
std::string VerdictText(const PageVerdict& verdict);

// When any of `pages` was not delivered: one warning box that lists them
// with why and what became of them, and its log line. Nothing otherwise.
void ReportUndelivered(const std::vector<PageResult>& pages);

}  // namespace velqo
