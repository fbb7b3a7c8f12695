/*
 * Builds an ncurses menu inside a framed panel, runs its key loop and returns the index of the
 * line picked. The frame is first sized from the texts and the screen, then each line becomes a
 * menu item whose index equals its index in spec.lines, so the item index can be returned as it
 * is. Separators are items too, but the loop steps over them and does not accept them as a choice.
 * The names, the items, the menu and the windows depend on one another, which fixes the order in
 * which they are set up and freed.
 */
#include "terminal/list_picker.h"

#include <menu.h>
#include <panel.h>

#include <algorithm>
#include <memory>

#include "cp866_text.h"

namespace velqo::host::term {
namespace {

// The menu library draws names in the locale's encoding and wants them
// neither empty nor holding control characters.
std::string NameOf(const ListLine& line, bool any_checked, int width) {
  // A separator fills the whole inner width and takes no check column.
  if (line.separator) {
    std::string rule;
    for (int i = 0; i < width; ++i) rule += "─";
    return rule;
  }
  // Cut to the columns there are, or the menu library refuses to post.
  const std::size_t room = static_cast<std::size_t>(std::max(1, width - (any_checked ? 2 : 0)));
  std::string text;
  // Bytes are cut and cleaned while still CP866, where one byte is one column; after the
  // conversion to UTF-8 the byte count would no longer give the width.
  for (unsigned char c : line.text.substr(0, room)) text += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  std::string name = Cp866ToUtf8(text);
  // Once one line is checked, the others get two blanks so that the texts stay aligned. With width
  // 20 that leaves 18 columns for text.
  if (any_checked) name = (line.checked ? "√ " : "  ") + name;
  return name.empty() ? " " : name;
}

}  // namespace

int PickFromList(const ListSpec& spec) {
  const int count = static_cast<int>(spec.lines.size());
  const bool any_checked = std::any_of(spec.lines.begin(), spec.lines.end(), [](const ListLine& l) { return l.checked; });
  // The 2 allows for the blank that the frame puts on either side of a title or bottom text.
  int text_width = std::max({static_cast<int>(spec.title.size()) + 2, static_cast<int>(spec.bottom.size()) + 2, 1});
  for (const ListLine& line : spec.lines) {
    text_width = std::max(text_width, static_cast<int>(line.text.size()) + (any_checked ? 2 : 0));
  }
  // The extra 4 are the two border columns and one blank column inside each; `inner` takes them
  // off again after the cut to the screen.
  const int width = std::min(std::max(text_width + 4, spec.min_width), COLS);
  const int inner = std::max(1, width - 4);
  int rows = std::max(1, std::min(count, LINES - 2));
  if (spec.max_rows > 0) rows = std::min(rows, spec.max_rows);
  const int height = std::min(rows + 2, LINES);
  rows = std::max(1, height - 2);
  const int y = spec.y < 0 ? (LINES - height) / 2 : std::min(spec.y, LINES - height);
  const int x = spec.x < 0 ? (COLS - width) / 2 : std::min(spec.x, COLS - width);

  WINDOW* win = newwin(height, width, std::max(0, y), std::max(0, x));
  if (win == nullptr) return -1;
  WINDOW* sub = derwin(win, rows, inner, 1, 2);
  keypad(win, TRUE);
  wbkgd(win, Attr(spec.normal));
  werase(win);
  const Canvas frame{win};
  frame.Frame(0, 0, height - 1, width - 1, true, Attr(spec.normal), spec.title);
  if (!spec.bottom.empty()) {
    const int n = std::min(static_cast<int>(spec.bottom.size()), width - 4);
    const int bx = (width - n - 2) / 2;
    frame.Char(height - 1, bx, U' ', Attr(spec.normal));
    frame.Text(height - 1, bx + 1, spec.bottom, Attr(spec.normal), n);
    frame.Char(height - 1, bx + 1 + n, U' ', Attr(spec.normal));
  }

  std::vector<std::string> names;
  // The items keep pointers into these strings, so the vector must neither reallocate nor go away
  // while the menu exists.
  names.reserve(spec.lines.size());
  for (const ListLine& line : spec.lines) names.push_back(NameOf(line, any_checked, inner));
  std::vector<ITEM*> items;
  for (int i = 0; i < count; ++i) {
    ITEM* item = new_item(names[i].c_str(), "");
    if (spec.lines[i].separator) item_opts_off(item, O_SELECTABLE);
    items.push_back(item);
  }
  // An empty list still shows its frame; it offers nothing to choose.
  const bool empty = count == 0;
  if (empty) {
    names.push_back(" ");
    items.push_back(new_item(names.back().c_str(), ""));
    item_opts_off(items.back(), O_SELECTABLE);
  }
  // new_menu finds the end of the array by this null pointer, and the menu goes on using the array
  // itself.
  items.push_back(nullptr);
  MENU* menu = new_menu(items.data());
  set_menu_win(menu, win);
  set_menu_sub(menu, sub);
  set_menu_format(menu, rows, 1);
  set_menu_mark(menu, "");
  menu_opts_off(menu, O_SHOWDESC);
  if (spec.wrap) {
    menu_opts_off(menu, O_NONCYCLIC);
  } else {
    menu_opts_on(menu, O_NONCYCLIC);
  }
  set_menu_fore(menu, Attr(spec.selected));
  set_menu_back(menu, Attr(spec.normal));
  set_menu_grey(menu, Attr(spec.normal));
  post_menu(menu);
  auto selectable = [&](int i) { return i >= 0 && i < count && !spec.lines[i].separator; };
  // Clamps a start outside the list, then moves down past separators. If nothing selectable
  // follows, the menu keeps its own first item as the current one.
  int start = std::clamp(spec.initial, 0, std::max(0, count - 1));
  while (start < count && !selectable(start)) ++start;
  if (selectable(start)) set_current_item(menu, items[start]);

  PANEL* panel = new_panel(win);
  curs_set(0);
  // -2 means that the list is still open; it can be neither an index nor the -1 of Esc.
  int result = -2;
  while (result == -2) {
    update_panels();
    doupdate();
    const Key key = ReadKey(win);
    if (IsEsc(key)) {
      result = -1;
      break;
    }
    if (IsEnter(key)) {
      const int chosen = item_index(current_item(menu));
      // Enter on a line that cannot be chosen leaves the list open.
      if (selectable(chosen)) result = chosen;
      continue;
    }
    if (key.special && key.code == KEY_F(1) && spec.on_help) {
      spec.on_help();
      continue;
    }
    if (!key.special || empty) continue;
    int request;
    switch (key.code) {
      case KEY_DOWN: request = REQ_NEXT_ITEM; break;
      case KEY_UP: request = REQ_PREV_ITEM; break;
      case KEY_HOME: request = REQ_FIRST_ITEM; break;
      case KEY_END: request = REQ_LAST_ITEM; break;
      case KEY_NPAGE: request = REQ_SCR_DPAGE; break;
      case KEY_PPAGE: request = REQ_SCR_UPAGE; break;
      default: continue;
    }
    ITEM* before = current_item(menu);
    menu_driver(menu, request);
    // Separators are passed over in the direction of the move.
    const int onward = request == REQ_FIRST_ITEM ? REQ_NEXT_ITEM
                       : request == REQ_LAST_ITEM ? REQ_PREV_ITEM
                       : request == REQ_PREV_ITEM || request == REQ_SCR_UPAGE ? REQ_PREV_ITEM
                                                                              : REQ_NEXT_ITEM;
    for (int guard = 0; guard < count && !selectable(item_index(current_item(menu))); ++guard) {
      if (menu_driver(menu, onward) != E_OK) break;
    }
    // When no selectable line lies that way, as with a separator at the end of a list that does
    // not wrap, the highlight returns to where it was.
    if (!selectable(item_index(current_item(menu)))) set_current_item(menu, before);
  }

  // The menu goes before its items, because an item still connected to a menu cannot be freed; the
  // panel and the subwindow go before the window they rest on.
  unpost_menu(menu);
  free_menu(menu);
  for (ITEM* item : items) {
    if (item != nullptr) free_item(item);
  }
  del_panel(panel);
  delwin(sub);
  delwin(win);
  update_panels();
  doupdate();
  return result;
}

}  // namespace velqo::host::term
