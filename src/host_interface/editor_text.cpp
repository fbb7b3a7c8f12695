/*
 * Reads the editor through EditorCommand: a selection on the cursor line decides the result, and
 * without one all lines are joined with nothing between them.
 */
#include "host_interface/editor_text.h"

#include <cstddef>
#include <cstdint>

#include "host_interface/host_records.h"
#include "host_interface/host_services.h"

namespace velqo {
namespace {

std::string LineText(const EditorLine& line) { return line.StringText != nullptr ? line.StringText : ""; }

}  // namespace

std::string CaptureEditorText() {
  EditorLine cursor{};
  cursor.StringNumber = -1;
  // Set before the call so that an absent editor service reads as no selection; the zeroed line
  // count below then gives an empty text.
  cursor.SelStart = -1;
  EditorCommand(ECTL_GETSTRING, &cursor);
  if (cursor.SelStart != -1) {
    if (cursor.SelEnd == -1) return {};
    const std::string text = LineText(cursor);
    const std::size_t start = static_cast<std::size_t>(cursor.SelStart);
    if (start >= text.size() || cursor.SelEnd <= cursor.SelStart) return {};
    // SelStart 2 and SelEnd 5 in "abcdef" give "cde".
    return text.substr(start, static_cast<std::size_t>(cursor.SelEnd) - start);
  }
  EditorInfo info{};
  EditorCommand(ECTL_GETINFO, &info);
  std::string text;
  for (int32_t n = 0; n < info.TotalLines; ++n) {
    EditorLine line{};
    line.StringNumber = n;
    EditorCommand(ECTL_GETSTRING, &line);
    text += LineText(line);
  }
  return text;
}

}  // namespace velqo
