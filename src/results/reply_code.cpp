#include "results/reply_code.h"

namespace velqo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The last line of `text` that holds anything, and whether that line ended
// with a line end.
std::string_view LastLine(std::string_view text, bool* finished) {
  *finished = !text.empty() && text.back() == '\n';
  while (!text.empty()) {
    std::string_view body = text;
    if (body.back() == '\n') body.remove_suffix(1);
    const std::size_t start = body.rfind('\n');
    const std::string_view line = WithoutCr(start == std::string_view::npos ? body : body.substr(start + 1));
    if (!line.empty()) return line;
    // An empty line at the end: the one before it decides.
    text = start == std::string_view::npos ? std::string_view() : body.substr(0, start + 1);
    *finished = true;
  }
  return {};
}

void Decide(ParsedReply* reply, std::string_view line) {
  reply->line = std::string(line);
  reply->code = LineCode(line);
}

// An unfinished line that may still become a code: fewer than three
// characters so far, all digits, and no CR that starts its line end.
bool CodeToCome(std::string_view line, bool finished, std::string_view raw) {
  if (finished || line.size() >= 3 || (!raw.empty() && raw.back() == '\r')) return false;
  for (char c : line) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<int> LineCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return std::nullopt;
  if (line.size() > 3 && IsDigit(line[3])) return std::nullopt;
  const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  if (code < 100) return std::nullopt;
  return code;
}

std::vector<ParsedReply> ParseReplies(const std::vector<std::string>& reads) {
  std::vector<ParsedReply> replies(reads.size());
  // The reply whose last line stopped inside its code, and that line as far
  // as it has come.
  std::optional<std::size_t> open;
  std::string open_line;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    std::string_view text = reads[i];
    if (open && !text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view rest_of_line = end == std::string_view::npos ? text : text.substr(0, end + 1);
      open_line += rest_of_line;
      text.remove_prefix(rest_of_line.size());
      bool finished = false;
      Decide(&replies[*open], LastLine(open_line, &finished));
      if (!CodeToCome(replies[*open].line, finished, open_line)) open.reset();
    }
    if (text.empty()) continue;
    bool finished = false;
    Decide(&replies[i], LastLine(text, &finished));
    if (CodeToCome(replies[i].line, finished, text)) {
      open = i;
      open_line = replies[i].line;
    }
  }
  return replies;
}

}  // namespace velqo
