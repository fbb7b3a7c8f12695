/*
 * Reads the module's report, lines of fields parted by tabs, into a RunReport, and words the pages
 * that failed for the user. Reading is strict: a wrong first line, a bad escape, an unknown line
 * or a missing end line gives nothing at all, not a partial report. UndeliveredLines works in code
 * page 866 and converts each finished line to UTF-8.
 */
#include "run_report.h"

#include <sstream>

#include "cp866_text.h"
#include "text/escaped_text.h"

namespace velqo::host {
namespace {

// Empty fields are kept: "a", two tabs and "b" make three. Even an empty line gives one field, so
// the caller may read fields[0] unchecked.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

std::optional<RunReport> ReadRunReport(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "velqo-run-report 1") return std::nullopt;
  RunReport report;
  while (std::getline(in, line)) {
    // Only this line makes the report whole; what follows it is not read.
    if (line == "end") return report;
    std::vector<std::string> fields = Fields(line);
    // Unescaped after the split, so that a tab coming out of an escape cannot divide a field.
    for (std::string& field : fields) {
      std::optional<std::string> plain = UnescapedText(field);
      if (!plain) return std::nullopt;
      field = *plain;
    }
    // A page's words, then its text (a module before the text gives none),
    // then the outbox entry it stands in, when it has one.
    if (fields[0] == "page" && fields.size() >= 9 && fields.size() <= 11) {
      // With nine fields there is no text, and the outcome, fields[4], stands in for it; the entry
      // is set only by an eleventh field.
      ReportedPage page{fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8],
                        fields.size() >= 10 ? fields[9] : fields[4], fields.size() == 11 ? fields[10] : ""};
      // "not-removed:FILE": the page's entry stayed in the outbox.
      if (const std::size_t colon = page.fate.find(':'); colon != std::string::npos) {
        // The entry is copied before the fate is shortened: "not-removed:a1" leaves the entry "a1"
        // and the fate "not-removed". It replaces an entry from the eleventh field.
        page.entry = page.fate.substr(colon + 1);
        page.fate.resize(colon);
      }
      report.pages.push_back(std::move(page));
    } else if (fields[0] == "list" && fields.size() == 2) {
      report.listing.push_back(fields[1]);
    } else if (fields[0] == "usage" && fields.size() == 2) {
      report.usage.push_back(fields[1]);
    } else if (fields[0] == "stopped" && fields.size() == 2 &&
               (fields[1] == "refused" || fields[1] == "not-sent" || fields[1] == "file-error")) {
      report.stopped = fields[1];
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;  // no end line: cut short
}

namespace {

// A fate not listed here gives an empty text, and the caller then leaves out the comma as well.
std::string FateText(const ReportedPage& page) {
  const std::string& fate = page.fate;
  if (fate == "queued") return "kept in the outbox";
  if (fate == "dropped") return "not kept";
  if (fate == "not-kept") return "could not be kept in the outbox";
  if (fate == "given-up") return "given up";
  if (fate == "as-before") return "its result was not written: it waits in the outbox as before this try";
  if (fate == "in-flight") return "its result was not written: the outbox takes it as of unknown delivery";
  if (fate == "not-removed") return "its outbox entry " + page.entry + " could not be removed";
  return "";
}

// Changes a to z only, whatever the locale, so the bytes of Cyrillic letters in code page 866 stay
// as they are.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::vector<std::string> UndeliveredLines(const RunReport& report) {
  std::vector<std::string> lines;
  for (const ReportedPage& page : report.pages) {
    if (page.Delivered()) continue;
    std::string line = Upper(page.route) + " " + page.pager + (page.part.empty() ? "" : " " + page.part) + ": " +
                       page.text;
    const std::string fate = FateText(page);
    if (!fate.empty()) line += ", " + fate;
    lines.push_back(Cp866ToUtf8(line));
  }
  if (lines.empty()) return lines;
  const std::size_t all = report.pages.size();
  // The heading goes in last, while the size of `lines` is still the number of failed pages. One
  // failure among three gives "1 of 3 pages not delivered"; the singular follows the total, not
  // the failures.
  lines.insert(lines.begin(), std::to_string(lines.size()) + " of " + std::to_string(all) +
                                  (all == 1 ? " page" : " pages") + " not delivered");
  return lines;
}

}  // namespace velqo::host
