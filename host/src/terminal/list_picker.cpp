/*
 * Shows a list in a framed window and returns the index of the line chosen, or -1 when the user
 * leaves. Place builds the window, the items and the menu from the spec, and Remove takes them
 * down; this happens anew for each screen size, with current_ carrying the chosen line across. The
 * menu library does the moving, while Move and Run keep separators from being chosen.
 */
#include "terminal/list_picker.h"

#include <menu.h>
#include <panel.h>

#include <algorithm>
#include <memory>

#include "cp866_text.h"
#include "terminal/layers.h"

namespace velqo::host::term {
namespace {

// The menu library draws names in the locale's encoding and wants them
// neither empty nor holding control characters.
std::string NameOf(const ListLine& line, bool any_checked, int width) {
  if (line.separator) {
    std::string rule;
    for (int i = 0; i < width; ++i) rule += "─";
    return rule;
  }
  // Cut to the columns there are, or the menu library refuses to post.
  const std::size_t room = static_cast<std::size_t>(std::max(1, width - (any_checked ? 2 : 0)));
  // The cut is made on CP866 bytes, one per column, before the conversion to UTF-8, so no letter
  // is split. With a width of 20 and check marks in the list, 18 bytes remain.
  std::string text;
  for (unsigned char c : line.text.substr(0, room)) text += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  std::string name = Cp866ToUtf8(text);
  if (any_checked) name = (line.checked ? "√ " : "  ") + name;
  return name.empty() ? " " : name;
}

// The list in a framed window with the menu library in it; made anew for
// each size of the screen, keeping the line that is chosen.
class ListView final : public Layer {
 public:
  explicit ListView(const ListSpec& spec)
      : spec_(spec),
        count_(static_cast<int>(spec.lines.size())),
        any_checked_(std::any_of(spec.lines.begin(), spec.lines.end(), [](const ListLine& l) { return l.checked; })) {
    // From a separator the start moves down to the next line that can be chosen: with the
    // separator at 1 and text at 2, an initial 1 becomes 2. When none follows it falls back to 0.
    current_ = std::clamp(spec.initial, 0, std::max(0, count_ - 1));
    while (current_ < count_ && !Selectable(current_)) ++current_;
    if (current_ >= count_) current_ = 0;
  }
  ~ListView() override { Remove(); }

  int Run() {
    Place();
    for (;;) {
      Update();
      // Without a window the loop still reads keys, so a later resize can build the list or Esc
      // can leave it.
      const Key key = ReadKey(win_ != nullptr ? win_ : stdscr);
      if (IsEsc(key) || (key.special && key.code == KEY_F(10))) return -1;
      if (menu_ == nullptr) continue;
      if (IsEnter(key)) {
        const int chosen = item_index(current_item(menu_));
        // The placeholder of an empty list has index 0, but count_ is 0 too, so Enter does nothing
        // there.
        if (Selectable(chosen)) return chosen;
        continue;
      }
      if (key.special && key.code == KEY_F(1) && spec_.on_help) {
        spec_.on_help();
        continue;
      }
      if (key.special && count_ > 0) Move(key.code);
    }
  }

  void Place() override {
    Remove();
    int text_width =
        std::max({static_cast<int>(spec_.title.size()) + 2, static_cast<int>(spec_.bottom.size()) + 2, 1});
    for (const ListLine& line : spec_.lines) {
      text_width = std::max(text_width, static_cast<int>(line.text.size()) + (any_checked_ ? 2 : 0));
    }
    const int screen_rows = RowsAboveBar();
    // The 4 columns are a frame line and a space on each side, matching the subwindow's start at
    // column 2. A longest text of 20 gives a width of 24 and an inner width of 20, if min_width
    // asks for no more.
    const int width = std::min(std::max(text_width + 4, spec_.min_width), COLS);
    const int inner = std::max(1, width - 4);
    // Two rows go to the frame: 30 lines on a 25-row terminal leave 24 rows above the bar and show
    // 22, the rest being reached by scrolling.
    int rows = std::max(1, std::min(count_, screen_rows - 2));
    if (spec_.max_rows > 0) rows = std::min(rows, spec_.max_rows);
    const int height = std::min(rows + 2, screen_rows);
    rows = std::max(1, height - 2);
    // A negative place means centred; any other is pulled back so that the box fits. With 24 rows
    // and a height of 12, a y of 20 becomes 12.
    const int y = spec_.y < 0 ? (screen_rows - height) / 2 : std::min(spec_.y, screen_rows - height);
    const int x = spec_.x < 0 ? (COLS - width) / 2 : std::min(spec_.x, COLS - width);

    win_ = newwin(height, width, std::max(0, y), std::max(0, x));
    if (win_ == nullptr) return;
    sub_ = derwin(win_, rows, inner, 1, 2);
    keypad(win_, TRUE);
    wbkgd(win_, Attr(spec_.normal));
    werase(win_);
    const Canvas frame{win_};
    frame.Frame(0, 0, height - 1, width - 1, true, Attr(spec_.normal), spec_.title);
    if (!spec_.bottom.empty()) {
      const int n = std::min(static_cast<int>(spec_.bottom.size()), width - 4);
      const int bx = (width - n - 2) / 2;
      frame.Char(height - 1, bx, U' ', Attr(spec_.normal));
      frame.Text(height - 1, bx + 1, spec_.bottom, Attr(spec_.normal), n);
      frame.Char(height - 1, bx + 1 + n, U' ', Attr(spec_.normal));
    }

    // The names are all made before the first item, because an item keeps the pointer it is given
    // and a growing vector could move the strings.
    for (const ListLine& line : spec_.lines) names_.push_back(NameOf(line, any_checked_, inner));
    for (int i = 0; i < count_; ++i) {
      ITEM* item = new_item(names_[i].c_str(), "");
      if (spec_.lines[i].separator) item_opts_off(item, O_SELECTABLE);
      items_.push_back(item);
    }
    // An empty list still shows its frame; it offers nothing to choose.
    if (count_ == 0) {
      names_.push_back(" ");
      items_.push_back(new_item(names_.back().c_str(), ""));
      item_opts_off(items_.back(), O_SELECTABLE);
    }
    // new_menu needs the closing null and keeps using this array, so items_ must not change until
    // the menu is freed.
    items_.push_back(nullptr);
    menu_ = new_menu(items_.data());
    set_menu_win(menu_, win_);
    set_menu_sub(menu_, sub_);
    set_menu_format(menu_, rows, 1);
    set_menu_mark(menu_, "");
    menu_opts_off(menu_, O_SHOWDESC);
    if (spec_.wrap) {
      menu_opts_off(menu_, O_NONCYCLIC);
    } else {
      menu_opts_on(menu_, O_NONCYCLIC);
    }
    set_menu_fore(menu_, Attr(spec_.selected));
    set_menu_back(menu_, Attr(spec_.normal));
    set_menu_grey(menu_, Attr(spec_.normal));
    post_menu(menu_);
    // Each new menu starts at its first line, so the kept choice is set again.
    if (Selectable(current_)) set_current_item(menu_, items_[current_]);
    panel_ = new_panel(win_);
  }

  std::string Keys() const override { return spec_.keys; }

 private:
  bool Selectable(int i) const { return i >= 0 && i < count_ && !spec_.lines[i].separator; }

  void Move(wint_t code) {
    int request;
    switch (code) {
      case KEY_DOWN: request = REQ_NEXT_ITEM; break;
      case KEY_UP: request = REQ_PREV_ITEM; break;
      case KEY_HOME: request = REQ_FIRST_ITEM; break;
      case KEY_END: request = REQ_LAST_ITEM; break;
      case KEY_NPAGE: request = REQ_SCR_DPAGE; break;
      case KEY_PPAGE: request = REQ_SCR_UPAGE; break;
      default: return;
    }
    // Remembered in case the move finds no line that can be chosen.
    ITEM* before = current_item(menu_);
    menu_driver(menu_, request);
    // Separators are passed over in the direction of the move.
    const int onward = request == REQ_FIRST_ITEM ? REQ_NEXT_ITEM
                       : request == REQ_LAST_ITEM ? REQ_PREV_ITEM
                       : request == REQ_PREV_ITEM || request == REQ_SCR_UPAGE ? REQ_PREV_ITEM
                                                                              : REQ_NEXT_ITEM;
    // The driver stops on separators as on other items, so the step is repeated: Down from a line
    // above a separator ends on the line below it. Home goes on downwards and End upwards, away
    // from the end they reached. The guard ends the loop in a wrapping list of nothing but
    // separators.
    for (int guard = 0; guard < count_ && !Selectable(item_index(current_item(menu_))); ++guard) {
      if (menu_driver(menu_, onward) != E_OK) break;
    }
    if (!Selectable(item_index(current_item(menu_)))) set_current_item(menu_, before);
    current_ = item_index(current_item(menu_));
  }

  // The order matters: the menu is freed before its items, which cannot be freed while connected
  // to it, and the names outlive the items that point to them. The subwindow goes before its
  // parent. Nulling the pointers lets Place and the destructor call this at any time.
  void Remove() {
    if (menu_ != nullptr) {
      unpost_menu(menu_);
      free_menu(menu_);
    }
    for (ITEM* item : items_) {
      if (item != nullptr) free_item(item);
    }
    if (panel_ != nullptr) del_panel(panel_);
    if (sub_ != nullptr) delwin(sub_);
    if (win_ != nullptr) delwin(win_);
    menu_ = nullptr;
    items_.clear();
    names_.clear();
    panel_ = nullptr;
    sub_ = nullptr;
    win_ = nullptr;
  }

  // Held by reference, so the spec must outlive the view.
  const ListSpec& spec_;
  const int count_;
  const bool any_checked_;
  int current_ = 0;
  std::vector<std::string> names_;
  std::vector<ITEM*> items_;
  MENU* menu_ = nullptr;
  WINDOW* win_ = nullptr;
  WINDOW* sub_ = nullptr;
  PANEL* panel_ = nullptr;
};

}  // namespace

int PickFromList(const ListSpec& spec) {
  int result;
  {
    ListView view(spec);
    result = view.Run();
  }
  // The view's window is gone by now, and this shows what lay beneath it.
  Update();
  return result;
}

}  // namespace velqo::host::term
