// A page on the whole screen, as the viewer and the help show one: the title
// bar on the top row, the text between, the bottom bar on the last row.
#pragma once

#include <panel.h>

#include <string>

#include "terminal/screen.h"

namespace velqo::host::term {

// The window of a page: the whole screen, over every layer below it.
class PageWindow {
 public:
  PageWindow() = default;
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  // Makes the window, or fits it to the screen's present size and puts it
  // back on top (the layers below it were made anew); false when there is none.
  bool Fit();
  WINDOW* win() const { return win_; }

 private:
  WINDOW* win_ = nullptr;
  PANEL* panel_ = nullptr;
};

// The rows of text between the two bars.
int PageRows();

// Clears `win` (the whole screen) and draws both bars, texts in UTF-8: the
// title at the left of the top bar, `where` at its right, `bottom` in the
// bottom bar.
void DrawPageFrame(WINDOW* win, const std::string& title, const std::string& where, const std::string& bottom);

}  // namespace velqo::host::term
