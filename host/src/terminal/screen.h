// The terminal through ncurses: colours, keys, and drawing CP866 text cell
// by cell (each byte is one character and one column).
#pragma once

#include <ncurses.h>

#include <string>
#include <string_view>

namespace velqo::host::term {

enum Colour : short {
  kBackground = 1,
  kDialog,
  kDialogFocus,
  kEdit,
  kWarning,
  kWarningFocus,
  kMenu,
  kMenuSelected,
  kViewer,
  kViewerBar,
  kHelpLink,
  kHelpLinkChosen,
};

// Starts and ends the terminal's screen mode; Stop is safe to call twice.
void Start();
void Stop();
bool Started();

attr_t Attr(Colour colour);

// Keys beyond those of ncurses: Ctrl-Down and Alt-Down, which open an
// edit's history (as F4 does, for terminals that send neither apart).
inline constexpr int kKeyHistory = KEY_MAX + 1;

// A key read: `code` is a KEY_ constant when `special`, else a character.
struct Key {
  bool special = false;
  wint_t code = 0;
};
inline bool IsEsc(const Key& key) { return !key.special && key.code == 27; }
inline bool IsEnter(const Key& key) {
  return key.special ? key.code == KEY_ENTER : (key.code == '\n' || key.code == '\r');
}

// Drawing in a window through a view onto a larger area: area row y and
// column x land on window row y - top, column x - left; cells that fall
// outside the window are skipped.
struct Canvas {
  WINDOW* win;
  int top = 0, left = 0;

  bool Inside(int y, int x) const;
  void Char(int y, int x, char32_t ch, attr_t attr) const;
  // CP866 text, at most `width` columns when width >= 0.
  void Text(int y, int x, std::string_view cp866, attr_t attr, int width = -1) const;
  // UTF-8 text, for the host's own words and file names.
  void Utf8(int y, int x, std::string_view utf8, attr_t attr, int width = -1) const;
  void Fill(int y, int x, int width, attr_t attr) const;
  void HLine(int y, int x1, int x2, bool twin, attr_t attr) const;
  // A frame from (y1, x1) to (y2, x2), its CP866 title centred in the top edge.
  void Frame(int y1, int x1, int y2, int x2, bool twin, attr_t attr, std::string_view title = {}) const;
};

// The columns of a UTF-8 text on the terminal.
int Utf8Width(std::string_view utf8);

}  // namespace velqo::host::term
