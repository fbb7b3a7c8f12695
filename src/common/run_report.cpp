#include "common/run_report.h"

#include "common/outbox_entry.h"

namespace velqo {
namespace {

std::string Escaped(const std::string& text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string FateWord(Fate fate) {
  switch (fate) {
    case Fate::kNone: return "none";
    case Fate::kQueued: return "queued";
    case Fate::kDropped: return "dropped";
    case Fate::kNotKept: return "not-kept";
    case Fate::kGivenUp: return "given-up";
  }
  return "";
}

std::string RunReportText(const RunOutput& output) {
  std::string text = "velqo-run-report 1\n";
  for (const PageResult& page : output.pages) {
    const std::string fields[] = {Escaped(page.route),
                                  Escaped(page.pager_id),
                                  Escaped(page.part),
                                  OutcomeWord(page.verdict.outcome),
                                  CauseWord(page.verdict.cause),
                                  Escaped(page.verdict.command),
                                  Escaped(page.verdict.words),
                                  FateWord(page.fate)};
    text += "page";
    for (const std::string& field : fields) text += "\t" + field;
    text += "\n";
  }
  for (const std::string& line : output.listing) text += "list\t" + Escaped(line) + "\n";
  return text + "end\n";
}

}  // namespace velqo
