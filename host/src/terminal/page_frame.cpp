/*
 * Keeps one full-screen window with its panel and paints a page's two bars, leaving the rows
 * between them blank; Fit must have returned true before win() is drawn into.
 */
#include "terminal/page_frame.h"

#include <algorithm>

namespace velqo::host::term {

PageWindow::~PageWindow() {
  if (panel_ != nullptr) del_panel(panel_);
  if (win_ != nullptr) delwin(win_);
}

bool PageWindow::Fit() {
  if (win_ == nullptr) {
    win_ = newwin(LINES, COLS, 0, 0);
    if (win_ == nullptr) return false;
    keypad(win_, TRUE);
    panel_ = new_panel(win_);
    return true;
  }
  wresize(win_, LINES, COLS);
  // The panel library records a window's size itself, so it is handed the window again after
  // wresize.
  replace_panel(panel_, win_);
  top_panel(panel_);
  return true;
}

int PageRows() { return std::max(1, LINES - 2); }

void DrawPageFrame(WINDOW* win, const std::string& title, const std::string& where, const std::string& bottom) {
  wbkgd(win, Attr(kViewer));
  werase(win);
  const Canvas canvas{win};
  canvas.Fill(0, 0, COLS, Attr(kViewerBar));
  const int where_width = Utf8Width(where);
  // Measured first, to keep the title clear of it: on 80 columns a `where` of 10 leaves the title
  // 67.
  canvas.Utf8(0, 1, title, Attr(kViewerBar), std::max(0, COLS - where_width - 3));
  canvas.Utf8(0, COLS - where_width - 1, where, Attr(kViewerBar));
  canvas.Fill(LINES - 1, 0, COLS, Attr(kViewerBar));
  canvas.Utf8(LINES - 1, 1, bottom, Attr(kViewerBar), COLS - 2);
}

}  // namespace velqo::host::term
