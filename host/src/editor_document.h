// The file that `--editor` opens: the plugin reads it through EditorControl
// as the lines of an editor, with a cursor line and perhaps a selection in it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_interface/host_records.h"

namespace velqo::host {

struct EditorLineText {
  std::string text;  // CP866
  std::string eol;   // "\n", "\r\n" or "" for the last line
};

class EditorDocument {
 public:
  // The lines of `content`: split at each "\n", so a final line break leaves
  // an empty last line, as an editor shows it. The content is taken as every
  // outside text is (see Cp866FromOutside); `lacking`, when given, receives
  // how many characters became "?".
  static EditorDocument FromContent(const std::string& content, std::size_t* lacking = nullptr);
  // One line of text already in code page 866, the cursor in it, nothing selected.
  static EditorDocument OfLine(std::string cp866);

  int LineCount() const { return static_cast<int>(lines_.size()); }
  const EditorLineText& Line(int n) const { return lines_[static_cast<std::size_t>(n)]; }

  // Cursor line, and the selection in it: start and end as EditorLine has
  // them (start -1 for none, end -1 for past the end of the line).
  // Nothing when they fit the document; otherwise what is wrong with them.
  std::optional<std::string> Place(int cursor_line, int sel_start, int sel_end);

  // EditorControl: ECTL_GETSTRING and ECTL_GETINFO fill their records; 1 when
  // done, 0 for another command or a line that does not exist.
  int Control(int command, void* param) const;

 private:
  std::vector<EditorLineText> lines_;
  int cursor_ = 0, sel_start_ = -1, sel_end_ = -1;
};

}  // namespace velqo::host
