#include "run_report.h"

#include <sstream>

#include "text/escaped_text.h"

namespace velqo::host {
namespace {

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
    if (line == "end") return report;
    std::vector<std::string> fields = Fields(line);
    for (std::string& field : fields) {
      std::optional<std::string> plain = UnescapedText(field);
      if (!plain) return std::nullopt;
      field = *plain;
    }
    if (fields[0] == "page" && (fields.size() == 9 || fields.size() == 10)) {
      report.pages.push_back({fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8],
                              fields.size() == 10 ? fields[9] : std::string()});
    } else if (fields[0] == "list" && fields.size() == 2) {
      report.listing.push_back(fields[1]);
    } else if (fields[0] == "usage" && fields.size() == 2) {
      report.usage.push_back(fields[1]);
    } else if (fields[0] == "stopped" && fields.size() == 2 && (fields[1] == "refused" || fields[1] == "not-sent")) {
      report.stopped = fields[1];
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;  // no end line: cut short
}

}  // namespace velqo::host
