// What an opening of the plugin did, as the Linux module tells it through
// its export VelqoRunReport (the text of src/results/run_report.h): the
// results of its pages and the lines of an outbox listing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

struct ReportedPage {
  // Texts in CP866, as the plugin gave them; the words as written.
  std::string route, pager, part, outcome, cause, command, words, fate;
  std::string text;  // the outcome and why, as the log's result line says them
  // The outbox entry the page stands in, when it has one: with the fate
  // not-removed the one that stayed, else one the outbox sent again or a
  // send only kept (the file's name).
  std::string entry;
  // True for the outcomes that need nothing more: accepted, and sent.
  bool Delivered() const { return outcome == "accepted" || outcome == "sent"; }
};

struct RunReport {
  std::vector<ReportedPage> pages;
  std::vector<std::string> listing;  // CP866
  std::vector<std::string> usage;    // CP866: a usage text asked for
  // How a one-line send that sent nothing ended: refused, not-sent; or
  // file-error, for a run of the outbox that could not do its work; or empty.
  std::string stopped;
};

// Nothing when the text is no report of this version.
std::optional<RunReport> ReadRunReport(const std::string& text);

// What a run that draws no boxes tells of the pages that were not delivered
// (UTF-8): "N of M pages not delivered", then one line a page, "SNPP 1002:
// refused for now (PAGE: 450 Busy), kept in the outbox". Nothing when every
// page went.
std::vector<std::string> UndeliveredLines(const RunReport& report);

}  // namespace velqo::host
