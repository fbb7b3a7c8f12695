#include "terminal/page_frame.h"

#include <algorithm>

namespace velqo::host::term {

int PageRows() { return std::max(1, LINES - 2); }

void DrawPageFrame(WINDOW* win, const std::string& title, const std::string& where, const std::string& bottom) {
  wbkgd(win, Attr(kViewer));
  werase(win);
  const Canvas canvas{win};
  canvas.Fill(0, 0, COLS, Attr(kViewerBar));
  const int where_width = Utf8Width(where);
  canvas.Utf8(0, 1, title, Attr(kViewerBar), std::max(0, COLS - where_width - 3));
  canvas.Utf8(0, COLS - where_width - 1, where, Attr(kViewerBar));
  canvas.Fill(LINES - 1, 0, COLS, Attr(kViewerBar));
  canvas.Utf8(LINES - 1, 1, bottom, Attr(kViewerBar), COLS - 2);
}

}  // namespace velqo::host::term
