/*
 * Builds the report as one text, line by line: the version line, pages, listing, usage, at most
 * one "stopped" line and the closing "end". Free texts go through EscapedText, while outcomes,
 * causes and fates are fixed words that hold no tab.
 */
#include "results/run_report.h"

#include "results/delivery.h"
#include "results/outcome_words.h"
#include "text/escaped_text.h"

namespace velqo {

// A switch without a default lets compilers warn when a new Fate has no word here; a value outside
// the enum gives "".
std::string FateWord(Fate fate) {
  switch (fate) {
    case Fate::kNone: return "none";
    case Fate::kQueued: return "queued";
    case Fate::kDropped: return "dropped";
    case Fate::kNotKept: return "not-kept";
    case Fate::kGivenUp: return "given-up";
    case Fate::kAsBefore: return "as-before";
    case Fate::kInFlight: return "in-flight";
    case Fate::kNotRemoved: return "not-removed";
  }
  return "";
}

std::string RunReportText(const RunOutput& output) {
  std::string text = "velqo-run-report 1\n";
  for (const PageResult& page : output.pages) {
    const std::string fields[] = {EscapedText(page.route),
                                  EscapedText(page.pager_id),
                                  EscapedText(page.part),
                                  OutcomeWord(page.verdict.outcome),
                                  CauseWord(page.verdict.cause),
                                  EscapedText(page.verdict.command),
                                  EscapedText(page.verdict.words),
                                  FateWord(page.fate) +
                                      (page.fate == Fate::kNotRemoved ? ":" + EscapedText(page.entry_file) : ""),
                                  EscapedText(OutcomeLogText(page.verdict))};
    text += "page";
    // An empty field still gets its tab, so an empty part leaves two tabs in a row and the later
    // fields keep their places.
    for (const std::string& field : fields) text += "\t" + field;
    // The outbox entry, when the page stands in one.
    if (!page.entry_file.empty()) text += "\t" + EscapedText(page.entry_file);
    text += "\n";
  }
  for (const std::string& line : output.listing) text += "list\t" + EscapedText(line) + "\n";
  for (const std::string& line : output.usage) text += "usage\t" + EscapedText(line) + "\n";
  // Other ends of a run write no "stopped" line.
  if (output.end == RunEnd::kRefused) text += "stopped\trefused\n";
  if (output.end == RunEnd::kNotSent) text += "stopped\tnot-sent\n";
  if (output.end == RunEnd::kFileError) text += "stopped\tfile-error\n";
  return text + "end\n";
}

}  // namespace velqo
