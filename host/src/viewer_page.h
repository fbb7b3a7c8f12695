// What the viewer shows of a text, apart from drawing it: the line at the
// top, how far the view is scrolled to the right, the moves of its keys, and
// the lines of the screen as they are drawn, one CP866 byte a column. The
// text is UTF-8 (the Linux send log): each character is one column, as the
// CP866 byte that stands for it. The size of the screen is given to every
// call that needs it, so the view follows a screen that changes size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_source.h"

namespace velqo::host {

inline constexpr int kTabWidth = 8;
// How far Left and Right move the view.
inline constexpr int kSideStep = kTabWidth;

// UTF-8 bytes as the cells of the screen, one a character: the CP866 byte of
// each character, "?" for one that code page 866 lacks, and each byte that is
// no UTF-8 as the CP866 character it stands for. With `whole` false the
// bytes go on after these, and a character cut short at their end is left out.
std::string ViewedCells(std::string_view bytes, bool whole);

// A line as the viewer draws it: its columns from `left`, at most `columns`
// of them. Tabs become blanks up to the next tab stop. CRs at the end of a
// line are shown as nothing (the log ends its lines with CR LF, and a
// server's reply leaves a CR before that); with `whole` false the line goes
// on after these bytes. `more_right` tells whether the line has columns
// after those shown.
std::string DisplayCells(std::string_view line, bool whole, int left, int columns, bool* more_right);

class ViewerPage {
 public:
  explicit ViewerPage(TextSource& text) : text_(text) {}

  // Takes in what the text has grown by.
  void Refresh();

  void LinesDown(int count, int rows);
  void LinesUp(int count);
  void Home();
  void End(int rows);
  void Left();
  // Only while a line on the screen goes on to the right.
  void Right();

  // Moves the view to the next line that holds `needle` (CP866, letters of
  // either case), searching from the top line, or after the last match when
  // nothing moved since. False when there is none; nothing moves then.
  bool FindNext(std::string_view needle, int columns);

  // The lines from the top, as drawn; fewer at the end of the text.
  std::vector<std::string> Screen(int rows, int columns);

  // The number of the top line from 1, or 0 when it is not known (after End
  // or a search, which do not count the lines they pass).
  uint64_t top_line() const { return top_line_; }
  int left() const { return left_; }
  // How much of the text lies up to the end of the screen's last line, in
  // percent (of the last Screen call).
  int Percent() const;

 private:
  // The top line with which the last lines of the text fill the screen.
  uint64_t EndTop(int rows);
  void Moved() { search_from_ = top_; }

  TextSource& text_;
  uint64_t top_ = 0;  // the offset of the top line's start
  uint64_t top_line_ = 1;
  int left_ = 0;
  uint64_t search_from_ = 0;
  uint64_t shown_end_ = 0;  // where the last line of the screen ends
  bool more_right_ = false;
};

}  // namespace velqo::host
