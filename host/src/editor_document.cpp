#include "editor_document.h"

#include <cstring>

#include "cp866_text.h"

namespace velqo::host {

EditorDocument EditorDocument::FromContent(const std::string& content, std::size_t* lacking) {
  OutsideText outside = Cp866FromOutside(content);
  if (lacking != nullptr) *lacking = outside.lacking;
  const std::string& text = outside.cp866;
  EditorDocument doc;
  std::size_t from = 0;
  for (;;) {
    const std::size_t newline = text.find('\n', from);
    // The rest after the last line feed, possibly empty: "a\r\nb\n" gives "a", "b" and "", and
    // empty content gives one empty line.
    if (newline == std::string::npos) {
      doc.lines_.push_back({text.substr(from), ""});
      break;
    }
    std::string line = text.substr(from, newline - from);
    std::string eol = "\n";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      eol = "\r\n";
    }
    doc.lines_.push_back({line, eol});
    from = newline + 1;
  }
  return doc;
}

EditorDocument EditorDocument::OfLine(std::string cp866) {
  EditorDocument doc;
  doc.lines_.push_back({std::move(cp866), ""});
  return doc;
}

std::optional<std::string> EditorDocument::Place(int cursor_line, int sel_start, int sel_end) {
  if (cursor_line < 0 || cursor_line >= LineCount()) {
    return "line " + std::to_string(cursor_line) + " is not in the file, which has " + std::to_string(LineCount()) +
           " line(s) counted from 0";
  }
  const int length = static_cast<int>(Line(cursor_line).text.size());
  if (sel_start != -1) {
    if (sel_start < 0 || sel_start > length) return "the selection starts past the end of the line";
    if (sel_end != -1 && (sel_end < sel_start || sel_end > length)) {
      return "the selection must end between its start and the end of the line, or at -1";
    }
  }
  // Set only after every check, so a refused call leaves the earlier cursor and selection in
  // place.
  cursor_ = cursor_line;
  sel_start_ = sel_start;
  sel_end_ = sel_start == -1 ? -1 : sel_end;
  return std::nullopt;
}

int EditorDocument::Control(int command, void* param) const {
  if (param == nullptr) return 0;
  if (command == ECTL_GETINFO) {
    auto* info = static_cast<EditorInfo*>(param);
    std::memset(info, 0, sizeof *info);
    info->TotalLines = LineCount();
    return 1;
  }
  if (command != ECTL_GETSTRING) return 0;
  auto* line = static_cast<EditorLine*>(param);
  // A StringNumber of -1 asks for the cursor line.
  const int n = line->StringNumber == -1 ? cursor_ : line->StringNumber;
  if (n < 0 || n >= LineCount()) return 0;
  const EditorLineText& text = Line(n);
  // These pointers lead into the document's own strings, so they hold only while it lives and its
  // lines stay unchanged.
  line->StringText = text.text.c_str();
  line->StringEOL = text.eol.c_str();
  line->StringLength = static_cast<int32_t>(text.text.size());
  line->SelStart = n == cursor_ ? sel_start_ : -1;
  line->SelEnd = n == cursor_ ? sel_end_ : -1;
  return 1;
}

}  // namespace velqo::host
