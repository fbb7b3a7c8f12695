#include "terminal/message_box.h"

#include <panel.h>

#include <algorithm>

#include "terminal/screen.h"

namespace velqo::host::term {
namespace {

struct BoxLayout {
  int width = 0, height = 0;
  int buttons_width = 0;
};

// The 4 columns are the "[ " and " ]" around the caption.
int CaptionWidth(const std::string& caption) { return static_cast<int>(caption.size()) + 4; }

BoxLayout Measure(const MessageRequest& request) {
  BoxLayout layout;
  int inner = 0;
  for (std::size_t i = 1; i < request.lines.size(); ++i) {
    if (request.lines[i] != kDividerLine) inner = std::max(inner, static_cast<int>(request.lines[i].size()));
  }
  // Each button brings one column of gap, and the last gap is taken off below. "OK" and "Cancel"
  // give 6 + 1 + 10 + 1 - 1 = 17.
  for (const std::string& caption : request.buttons) layout.buttons_width += CaptionWidth(caption) + 1;
  layout.buttons_width = std::max(0, layout.buttons_width - 1);
  const int title = request.lines.empty() ? 0 : static_cast<int>(request.lines[0].size()) + 2;
  inner = std::max({inner, layout.buttons_width, title, 10});
  // On each side the 6 covers a border and two blank columns, which is why texts start from column
  // 3.
  layout.width = std::min(inner + 6, COLS);
  const int body = std::max(0, static_cast<int>(request.lines.size()) - 1);
  layout.height = std::min(body + 2 + (request.buttons.empty() ? 0 : 1), LINES);
  return layout;
}

// Draws the box into `canvas` with its corner at (0, 0); `focus` marks a button.
void DrawBox(const Canvas& canvas, const MessageRequest& request, const BoxLayout& layout, int focus) {
  const bool warning = (request.flags & FMSG_WARNING) != 0;
  const attr_t normal = Attr(warning ? kWarning : kDialog);
  const attr_t focused = Attr(warning ? kWarningFocus : kDialogFocus);
  for (int y = 0; y < layout.height; ++y) canvas.Fill(y, 0, layout.width, normal);
  const std::string title = request.lines.empty() ? std::string() : request.lines[0];
  canvas.Frame(0, 0, layout.height - 1, layout.width - 1, true, normal, title);
  const int inner = layout.width - 6;
  for (std::size_t i = 1; i < request.lines.size(); ++i) {
    const int y = static_cast<int>(i);
    // A box cut to the screen's height drops the lines that would run over its bottom edge.
    if (y >= layout.height - 1) break;
    const std::string& line = request.lines[i];
    if (line == kDividerLine) {
      // The rule is drawn between the borders, then the border cells on this row become junctions
      // that join it to the double frame.
      canvas.HLine(y, 1, layout.width - 2, false, normal);
      canvas.Char(y, 0, U'╟', normal);
      canvas.Char(y, layout.width - 1, U'╢', normal);
      continue;
    }
    const int n = std::min(static_cast<int>(line.size()), inner);
    canvas.Text(y, 3 + (inner - n) / 2, line, normal, n);
  }
  if (request.buttons.empty()) return;
  const int y = layout.height - 2;
  int x = 3 + std::max(0, (inner - layout.buttons_width) / 2);
  for (std::size_t b = 0; b < request.buttons.size(); ++b) {
    const attr_t attr = static_cast<int>(b) == focus ? focused : normal;
    canvas.Utf8(y, x, "[ ", attr);
    canvas.Text(y, x + 2, request.buttons[b], attr);
    canvas.Utf8(y, x + 2 + static_cast<int>(request.buttons[b].size()), " ]", attr);
    x += CaptionWidth(request.buttons[b]) + 1;
  }
}

}  // namespace

int ShowBox(const MessageRequest& request) {
  const BoxLayout layout = Measure(request);
  const int y = (LINES - layout.height) / 2, x = (COLS - layout.width) / 2;
  if (request.buttons.empty()) {
    // The negative offsets shift the box to its place on the screen: with y = 8, box row 0 lands
    // on window row 0 - (-8) = 8. Focus -1 matches no button.
    DrawBox(Canvas{stdscr, -y, -x}, request, layout, -1);
    wnoutrefresh(stdscr);
    update_panels();
    doupdate();
    return 0;
  }
  WINDOW* win = newwin(layout.height, layout.width, y, x);
  // A window that cannot be created gives the same answer as Esc.
  if (win == nullptr) return -1;
  keypad(win, TRUE);
  PANEL* panel = new_panel(win);
  curs_set(0);
  const int count = static_cast<int>(request.buttons.size());
  int focus = 0, result = -2;
  while (result == -2) {
    DrawBox(Canvas{win}, request, layout, focus);
    update_panels();
    doupdate();
    const Key key = ReadKey(win);
    if (IsEsc(key)) {
      result = -1;
    } else if (IsEnter(key) || (!key.special && key.code == ' ')) {
      result = focus;
    } else if ((key.special && (key.code == KEY_RIGHT || key.code == KEY_DOWN)) || (!key.special && key.code == '\t')) {
      focus = (focus + 1) % count;
    } else if (key.special && (key.code == KEY_LEFT || key.code == KEY_UP || key.code == KEY_BTAB)) {
      // Adding count keeps the left operand from going negative: with 3 buttons, moving back from
      // 0 gives (0 + 3 - 1) % 3 = 2.
      focus = (focus + count - 1) % count;
    }
  }
  del_panel(panel);
  delwin(win);
  update_panels();
  doupdate();
  return result;
}

}  // namespace velqo::host::term
