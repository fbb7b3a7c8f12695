// What the user is told of the pages of a send that were not delivered:
// one box that lists them, and the words of each one's verdict.
#pragma once

#include <vector>

#include "results/send_results.h"

namespace velqo {

// The most pages the box lists; the rest are in the send log.
inline constexpr int kReportPageLines = 10;
// The widest line of the box, so that it fits a screen of 80 columns.
inline constexpr std::size_t kReportWidth = 72;

// What became of a page and why, in the user's words: "refused for now
// (PAGE: 450 Try later)".
std::string VerdictText(const PageVerdict& verdict);

// When any of `pages` was not delivered: one warning box that lists them
// with why and what became of them, and its log line. Nothing otherwise.
void ReportUndelivered(const std::vector<PageResult>& pages);

}  // namespace velqo
