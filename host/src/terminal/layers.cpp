/*
 * Keeps the stack of open layers and brings the screen up to date around them. Layers enter and
 * leave the stack as they are made and destroyed; the topmost one decides what the key bar says,
 * or that it hides. Drawing calls only change curses windows, and Update then sends the result to
 * the terminal.
 */
#include "terminal/layers.h"

#include <panel.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace velqo::host::term {
namespace {

// The pointers are not owned.
std::vector<Layer*> g_layers;  // bottom to top
std::function<void()> g_base;
std::string g_notice;
bool g_notice_held = false;

// The bottom line: one row over everything while a menu or dialog is on top.
WINDOW* g_bar = nullptr;
PANEL* g_bar_panel = nullptr;

// The panel goes before the window it refers to.
void DropBar() {
  if (g_bar_panel != nullptr) del_panel(g_bar_panel);
  if (g_bar != nullptr) delwin(g_bar);
  g_bar_panel = nullptr;
  g_bar = nullptr;
}

// The text of the bottom line now; "" when it is not shown.
std::string BarText() {
  if (g_layers.empty()) return {};
  const std::string keys = g_layers.back()->Keys();
  if (keys.empty()) return {};
  return g_notice.empty() ? keys : g_notice;
}

void DrawBar() {
  const std::string text = BarText();
  if (text.empty()) {
    if (g_bar_panel != nullptr) hide_panel(g_bar_panel);
    return;
  }
  if (g_bar == nullptr || getmaxx(g_bar) != COLS || getbegy(g_bar) != LINES - 1) {
    DropBar();
    g_bar = newwin(1, COLS, LINES - 1, 0);
    if (g_bar == nullptr) return;
    g_bar_panel = new_panel(g_bar);
  }
  wbkgd(g_bar, Attr(kViewerBar));
  werase(g_bar);
  Canvas{g_bar}.Utf8(0, 1, text, Attr(kViewerBar), COLS - 2);
  show_panel(g_bar_panel);
  top_panel(g_bar_panel);
}

}  // namespace

Layer::Layer() { g_layers.push_back(this); }

Layer::~Layer() {
  // Erasing by value allows layers to end in any order, and does nothing after ForgetScreen has
  // emptied the list.
  g_layers.erase(std::remove(g_layers.begin(), g_layers.end(), this), g_layers.end());
}

void SetBase(std::function<void()> draw) { g_base = std::move(draw); }

void RedrawBase() {
  if (g_base) g_base();
  Update();
}

void RedrawAll() {
  DropBar();
  if (g_base) g_base();
  // Going from bottom to top keeps the stacking order, since a newly made panel is put on top.
  for (Layer* layer : g_layers) layer->Place();
  Update();
}

void FollowResize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (!is_term_resized(size.ws_row, size.ws_col)) return;
  resizeterm(size.ws_row, size.ws_col);
  RedrawAll();
}

int RowsAboveBar() { return std::max(1, LINES - 1); }

void Notice(const std::string& text, bool held) {
  g_notice = text;
  g_notice_held = held;
  Update();
}

void EndNotice() {
  g_notice.clear();
  g_notice_held = false;
}

void Update(WINDOW* cursor) {
  DrawBar();
  update_panels();
  if (cursor != nullptr) {
    curs_set(1);
    // The cursor's window is refreshed last because doupdate leaves the cursor where the last
    // refreshed window has it.
    wnoutrefresh(cursor);
  } else {
    curs_set(0);
  }
  doupdate();
}

Key ReadKey(WINDOW* win) {
  for (;;) {
    wint_t code = 0;
    const int kind = wget_wch(win, &code);
    if (kind == ERR) continue;
    const Key key{kind == KEY_CODE_YES, code};
    if (key.special && key.code == KEY_RESIZE) {
      RedrawAll();
      return key;
    }
    // A notice stays until the user goes on, and a layer with a bottom line
    // of its own keeps it waiting.
    if (!g_notice.empty() && !g_notice_held && !BarText().empty()) {
      g_notice.clear();
      DrawBar();
    }
    return key;
  }
}

void DropTypedAhead() { flushinp(); }

void ForgetScreen() {
  DropBar();
  g_layers.clear();
  g_base = nullptr;
  EndNotice();
}

}  // namespace velqo::host::term
