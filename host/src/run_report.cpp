#include "run_report.h"

#include <sstream>

namespace velqo::host {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x' || HexDigit(text[i + 2]) < 0 || HexDigit(text[i + 3]) < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
    i += 3;
  }
  return out;
}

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
      std::optional<std::string> plain = Unescaped(field);
      if (!plain) return std::nullopt;
      field = *plain;
    }
    if (fields[0] == "page" && fields.size() == 9) {
      report.pages.push_back({fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8]});
    } else if (fields[0] == "list" && fields.size() == 2) {
      report.listing.push_back(fields[1]);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;  // no end line: cut short
}

}  // namespace velqo::host
