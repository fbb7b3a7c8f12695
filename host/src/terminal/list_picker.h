// A framed list to choose one line from, built on the ncurses menu library:
// the host's menus and the history lists of edits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "terminal/screen.h"

namespace velqo::host::term {

struct ListLine {
  std::string text;  // CP866
  bool checked = false;
  bool separator = false;
};

struct ListSpec {
  std::string title, bottom;  // CP866
  std::vector<ListLine> lines;
  int initial = 0;        // the line chosen at the start
  bool wrap = true;       // moving past either end comes round to the other
  int x = -1, y = -1;     // the frame's corner on the screen; -1 centres
  int max_rows = 0;       // 0: as many as the screen holds
  int min_width = 0;      // of the frame
  Colour normal = kMenu, selected = kMenuSelected;
  std::function<void()> on_help;  // F1; none: F1 does nothing
  std::string keys;               // the key bar's text while the list is open (UTF-8)
};

// The chosen line, or -1 for Esc or F10.
int PickFromList(const ListSpec& spec);

}  // namespace velqo::host::term
