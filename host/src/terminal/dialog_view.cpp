/*
 * Shows a plugin's dialog in a curses window and lets the user work in it until a button or Esc
 * closes it. RunDialog builds a DialogView, whose Run draws, reads a key and passes it to Handle,
 * over and over, until Handle returns a result. Marks of check boxes and radio buttons go straight
 * into the plugin's items, while the text of edits lives in `edits_` and is copied back when the
 * loop ends. Focus, texts and scroll position are kept apart from the window, so Place can make
 * the window anew without losing them.
 */
#include "terminal/dialog_view.h"

#include <panel.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "cp866_text.h"
#include "dialog_model.h"
#include "terminal/host_words.h"
#include "terminal/layers.h"
#include "terminal/line_edit.h"
#include "terminal/list_picker.h"
#include "terminal/screen.h"
#include "text/utf8.h"

namespace velqo::host::term {
namespace {

// Columns an edit field covers: X1 to X2, at least one.
int FieldWidth(const DialogItem& item) { return std::max(1, item.X2 - item.X1 + 1); }

// What a button, check box or radio button shows around its caption (UTF-8).
std::string Before(const DialogItem& item) {
  // Both states of a mark have the same width, so the caption does not shift when it is toggled.
  switch (item.Type) {
    case DI_BUTTON: return "[ ";
    case DI_CHECKBOX: return item.Selected ? "[x] " : "[ ] ";
    case DI_RADIOBUTTON: return item.Selected ? "(•) " : "( ) ";
    default: return "";
  }
}
std::string After(const DialogItem& item) { return item.Type == DI_BUTTON ? " ]" : ""; }

// The marks are UTF-8 and are counted in columns; the caption is in code page 866, where a byte is
// a column. A button "OK" takes 2 + 2 + 2 = 6.
int LabelWidth(const DialogItem& item) {
  return Utf8Width(Before(item)) + static_cast<int>(ItemData(item).size()) + Utf8Width(After(item));
}

// The items belong to the caller and are changed in place. The request, the history and the help
// function are held by reference, so they must outlive the view.
class DialogView final : public Layer {
 public:
  DialogView(const DialogRequest& request, const HistoryStore& history, const std::function<void()>& on_help)
      : items_(request.items), count_(request.count), request_(request), history_(history), on_help_(on_help) {
    // Only edits and password fields get an entry, so finding an index in `edits_` also tells that
    // the item is one of them.
    for (int i = 0; i < count_; ++i) {
      if (items_[i].Type == DI_EDIT || items_[i].Type == DI_PSWEDIT) edits_.emplace(i, LineEdit(ItemData(items_[i])));
    }
    focus_ = InitialFocus(items_, count_);
    Measure();
  }

  ~DialogView() override { Remove(); }

  // Returns the index of the button pressed, or -1 for Esc; -2 stays inside as the sign to go on.
  int Run() {
    Place();
    int result = -2;
    while (result == -2) {
      Draw(true);
      // Without a window, keys are read through stdscr, so that Esc can still close the dialog.
      result = Handle(ReadKey(win_ != nullptr ? win_ : stdscr));
    }
    // The texts go back after Esc as well. A LineEdit must hold less than Data does, as the
    // closing zero is added behind its text.
    for (auto& [index, edit] : edits_) {
      std::memcpy(items_[index].Data, edit.text().data(), edit.text().size());
      items_[index].Data[edit.text().size()] = '\0';
    }
    Remove();
    EndNotice();
    return result;
  }

  // The window: the dialog centred (or where the call put it), cut to the
  // screen above the key bar; a dialog taller or wider than that scrolls to
  // its focus.
  void Place() override {
    // The old window goes first, as Place may be called while one stands.
    Remove();
    const int rows = RowsAboveBar();
    const int h = std::min(height_, rows), w = std::min(width_, COLS);
    int y = (rows - h) / 2, x = (COLS - w) / 2;
    // A place that was asked for is moved back onto the screen if need be: with 24 rows, a height
    // of 10 and y1 = 20, the window starts at row 14.
    if (request_.x1 >= 0 && request_.y1 >= 0) {
      y = std::clamp(request_.y1, 0, rows - h);
      x = std::clamp(request_.x1, 0, COLS - w);
    }
    win_ = newwin(h, w, y, x);
    if (win_ == nullptr) return;
    keypad(win_, TRUE);
    panel_ = new_panel(win_);
    // Only fills the window; the screen itself is not updated here.
    Draw(false);
  }

  // The keys that the focused item takes.
  std::string Keys() const override {
    if (focus_ < 0) return KeyBar({Word::kEscCancel, Word::kF1Help});
    const DialogItem& item = items_[focus_];
    switch (item.Type) {
      case DI_BUTTON:
        return KeyBar({Word::kTab, Word::kEnterPress, Word::kEscCancel, Word::kF1Help});
      case DI_CHECKBOX:
      case DI_RADIOBUTTON:
        return KeyBar({Word::kTab, Word::kSpaceMark, Word::kEscCancel, Word::kF1Help});
      default:
        if (!HistoryName(item).empty()) {
          return KeyBar({Word::kTab, Word::kEnterNext, Word::kEscCancel, Word::kF1Help, Word::kHistory});
        }
        return KeyBar({Word::kTab, Word::kEnterNext, Word::kEscCancel, Word::kF1Help});
    }
  }

 private:
  // The area that the items need, and that the call asked for.
  void Measure() {
    // With a negative x1 or y1 the call gives no place, and x2 and y2 are the width and height.
    // Otherwise they are the last column and row, both included: x1 = 5 and x2 = 44 make 40
    // columns.
    if (request_.x1 < 0 || request_.y1 < 0) {
      width_ = request_.x2;
      height_ = request_.y2;
    } else {
      width_ = request_.x2 - request_.x1 + 1;
      height_ = request_.y2 - request_.y1 + 1;
    }
    for (int i = 0; i < count_; ++i) {
      const DialogItem& item = items_[i];
      int right = item.X1, bottom = item.Y1;
      switch (item.Type) {
        case DI_SINGLEBOX:
        case DI_DOUBLEBOX:
          right = item.X2;
          bottom = item.Y2;
          break;
        case DI_EDIT:
        case DI_PSWEDIT:
          // One column past the field, kept for the history arrow: X1 = 5 and X2 = 14 make a field
          // of 10 columns, with the arrow in column 15.
          right = item.X1 + FieldWidth(item);
          break;
        default:
          right = item.X1 + LabelWidth(item) - 1;
      }
      // `right` and `bottom` are positions counted from 0, so the size is one more.
      width_ = std::max(width_, right + 1);
      height_ = std::max(height_, bottom + 1);
    }
    // newwin takes a size of 0 as "up to the screen's edge", so neither may be 0.
    width_ = std::max(width_, 1);
    height_ = std::max(height_, 1);
  }

  void Remove() {
    // The panel refers to the window and must be deleted before it. The nulls let Remove run
    // again, as it does in the destructor after Run.
    if (panel_ != nullptr) del_panel(panel_);
    if (win_ != nullptr) delwin(win_);
    panel_ = nullptr;
    win_ = nullptr;
  }

  // Moves the shown part just far enough to hold the start of the focused item, with a row to
  // spare where there is one. In a window of 10 rows on a dialog of 20, an item in row 15 moves
  // top_ from 0 to 15 - 10 + 2 = 7 and appears in window row 8.
  void Scroll() {
    const int h = getmaxy(win_), w = getmaxx(win_);
    if (focus_ < 0) return;
    const DialogItem& item = items_[focus_];
    if (item.Y1 < top_ + 1) top_ = std::max(0, item.Y1 - 1);
    if (item.Y1 > top_ + h - 2) top_ = std::min(height_ - h, item.Y1 - h + 2);
    if (item.X1 < left_) left_ = std::max(0, item.X1 - 1);
    if (item.X1 > left_ + w - 2) left_ = std::min(width_ - w, item.X1 - w + 2);
    top_ = std::max(0, top_);
    left_ = std::max(0, left_);
  }

  // Draws the items; with `show` the screen is brought up to date, the
  // cursor in the focused edit.
  void Draw(bool show) {
    if (win_ == nullptr) return;
    Scroll();
    // The background is set before the erase, which fills the window with it.
    wbkgd(win_, Attr(kDialog));
    werase(win_);
    // The canvas is given the scroll offset, so the drawing below uses the dialog's own
    // coordinates; only the cursor has to subtract top_ and left_ itself.
    const Canvas canvas{win_, top_, left_};
    const attr_t normal = Attr(kDialog), focused = Attr(kDialogFocus), field = Attr(kEdit);
    int cursor_y = -1, cursor_x = -1;
    for (int i = 0; i < count_; ++i) {
      const DialogItem& item = items_[i];
      const std::string data = ItemData(item);
      switch (item.Type) {
        case DI_TEXT:
          canvas.Text(item.Y1, item.X1, data, normal);
          break;
        case DI_SINGLEBOX:
        case DI_DOUBLEBOX:
          canvas.Frame(item.Y1, item.X1, item.Y2, item.X2, item.Type == DI_DOUBLEBOX, normal, data);
          break;
        case DI_EDIT:
        case DI_PSWEDIT: {
          LineEdit& edit = edits_.at(i);
          const int width = FieldWidth(item);
          // A field is read from its start, unless the cursor is in it.
          const std::size_t first = i == focus_ ? edit.FirstShown(static_cast<std::size_t>(width)) : 0;
          std::string shown = edit.text().substr(first, static_cast<std::size_t>(width));
          // Masked after the cut to the field's width, so the stars match the characters in view
          // and the cursor stands right.
          if (item.Type == DI_PSWEDIT) shown.assign(shown.size(), '*');
          canvas.Fill(item.Y1, item.X1, width, field);
          canvas.Text(item.Y1, item.X1, shown, field);
          if (!HistoryName(item).empty()) canvas.Char(item.Y1, item.X1 + width, U'↓', normal);
          if (i == focus_) {
            cursor_y = item.Y1 - top_;
            // With X1 = 5, text shown from character 3, the cursor at 12 and no scrolling, the
            // column is 5 + 9 = 14.
            cursor_x = item.X1 + static_cast<int>(edit.cursor() - first) - left_;
          }
          break;
        }
        case DI_BUTTON:
        case DI_CHECKBOX:
        case DI_RADIOBUTTON: {
          const attr_t attr = i == focus_ ? focused : normal;
          const std::string before = Before(item);
          // The offset is in columns, not bytes: "(•) " has six bytes but moves the caption by
          // four.
          const int x = item.X1 + Utf8Width(before);
          canvas.Utf8(item.Y1, item.X1, before, attr);
          canvas.Text(item.Y1, x, data, attr);
          canvas.Utf8(item.Y1, x + static_cast<int>(data.size()), After(item), attr);
          break;
        }
        default:
          break;
      }
    }
    if (!show) return;
    // A cursor scrolled out of the window cannot be placed, so the screen is then updated without
    // it.
    if (cursor_y >= 0 && cursor_x >= 0 && cursor_y < getmaxy(win_) && cursor_x < getmaxx(win_)) {
      wmove(win_, cursor_y, cursor_x);
      Update(win_);
    } else {
      Update();
    }
  }

  // What the bottom line said about the field that had the focus ends with it.
  void MoveFocus(int to) {
    // A negative target, or the item that has the focus already, changes nothing, so a notice
    // about the field stays.
    if (to < 0 || to == focus_) return;
    focus_ = to;
    EndNotice();
  }

  // Null when the focus is on another kind of item, or on none, as -1 is no key of the map.
  LineEdit* FocusedEdit() {
    const auto found = edits_.find(focus_);
    return found != edits_.end() ? &found->second : nullptr;
  }

  // Called only with the focus on an edit. A field without a history, or with an empty one, just
  // beeps.
  void OpenHistory() {
    const DialogItem& item = items_[focus_];
    const std::string name = HistoryName(item);
    const std::vector<std::string> entries = history_.Entries(name);
    if (name.empty() || entries.empty() || win_ == nullptr) {
      beep();
      return;
    }
    ListSpec spec;
    for (const std::string& entry : entries) {
      ListLine line;
      line.text = entry;
      spec.lines.push_back(line);
    }
    int wy = 0, wx = 0;
    getbegyx(win_, wy, wx);
    // From the dialog's coordinates to the screen's: the window's corner is added and the scroll
    // offset taken off. The list starts in the row below the field, so with wy = 5, Y1 = 3 and
    // top_ = 0 it is row 9.
    spec.y = wy + item.Y1 - top_ + 1;
    spec.x = wx + item.X1 - left_ - 1;
    spec.min_width = FieldWidth(item) + 4;
    spec.max_rows = 10;
    spec.wrap = false;
    spec.keys = KeyBar({Word::kEnterTake, Word::kEscBack});
    const int chosen = PickFromList(spec);
    // A negative choice leaves the field's text as it was.
    if (chosen >= 0) edits_.at(focus_).Set(entries[static_cast<std::size_t>(chosen)]);
  }

  // A character that the plugin's code page lacks is not typed, and the
  // bottom line says so at once, while the field keeps the focus (so that
  // it is seen after a paste too); a password's notice never shows what was
  // typed.
  void Refuse(const DialogItem& item, char32_t ch) {
    beep();
    if (item.Type == DI_PSWEDIT) {
      Notice(Say(Word::kNotInPassword), true);
      return;
    }
    std::string shown;
    AppendUtf8(&shown, ch);
    Notice(Say(Word::kNoSuchCharacter, "\"" + shown + "\""), true);
  }

  // -2 goes on; anything else closes the dialog with that result.
  int Handle(const Key& key) {
    // Tested before the focus, so that a dialog in which nothing can have it still closes.
    if (IsEsc(key)) return -1;
    if (focus_ < 0) return -2;
    DialogItem& item = items_[focus_];
    LineEdit* edit = FocusedEdit();
    // Enter presses a button, but on any other item it goes to the next one, as Tab does.
    if (IsEnter(key)) {
      if (item.Type == DI_BUTTON) return focus_;
      MoveFocus(NextInOrder(items_, count_, focus_, +1));
      return -2;
    }
    if (key.special) {
      switch (key.code) {
        case KEY_BTAB: MoveFocus(NextInOrder(items_, count_, focus_, -1)); break;
        case KEY_UP: MoveFocus(NextOnScreen(items_, count_, focus_, Toward::kUp)); break;
        case KEY_DOWN: MoveFocus(NextOnScreen(items_, count_, focus_, Toward::kDown)); break;
        case KEY_LEFT:
          // In an edit, Left and Right move the cursor, not the focus; Up, Down, Tab and Enter
          // lead out of it.
          if (edit != nullptr) {
            edit->Left();
          } else {
            MoveFocus(NextOnScreen(items_, count_, focus_, Toward::kLeft));
          }
          break;
        case KEY_RIGHT:
          if (edit != nullptr) {
            edit->Right();
          } else {
            MoveFocus(NextOnScreen(items_, count_, focus_, Toward::kRight));
          }
          break;
        case KEY_HOME:
          if (edit != nullptr) edit->Home();
          break;
        case KEY_END:
          if (edit != nullptr) edit->End();
          break;
        case KEY_BACKSPACE:
          if (edit != nullptr) edit->Backspace();
          break;
        case KEY_DC:
          if (edit != nullptr) edit->Delete();
          break;
        case kKeyHistory:
        case KEY_F(4):
          if (edit != nullptr) OpenHistory();
          break;
        case KEY_F(1):
          if (on_help_) on_help_();
          break;
        default:
          break;
      }
      return -2;
    }
    // From here on the code is a typed character, no longer a function key's number.
    const wint_t ch = key.code;
    if (ch == '\t') {
      MoveFocus(NextInOrder(items_, count_, focus_, +1));
      return -2;
    }
    if (edit != nullptr) {
      // Terminals differ in what Backspace sends: it may come as one of these characters instead
      // of KEY_BACKSPACE.
      if (ch == 127 || ch == 8) {
        edit->Backspace();
      } else if (ch == 25) {  // Ctrl-Y empties the edit
        edit->Set({});
      } else if (ch >= 0x20) {
        const std::optional<unsigned char> byte = Cp866Byte(static_cast<char32_t>(ch));
        // A byte below 0x20 is refused like a missing one, as it would stand in the text as a
        // control code.
        if (!byte || *byte < 0x20) {
          Refuse(item, static_cast<char32_t>(ch));
        } else if (!edit->Insert(static_cast<char>(*byte))) {
          beep();
        }
      }
      return -2;
    }
    // Reached only outside an edit, where a blank is typed as text. Here it marks a box or radio
    // button, or presses a button.
    if (ch == ' ') {
      if (item.Type == DI_CHECKBOX) item.Selected = item.Selected ? 0 : 1;
      if (item.Type == DI_RADIOBUTTON) SelectRadio(items_, count_, focus_);
      if (item.Type == DI_BUTTON) return focus_;
    }
    return -2;
  }

  DialogItem* items_;
  int count_;
  const DialogRequest& request_;
  const HistoryStore& history_;
  const std::function<void()>& on_help_;
  // By item index; during Run these texts are the current ones, not those in Data.
  std::map<int, LineEdit> edits_;
  // Index of the focused item; below 0 when there is none, and then Handle answers to Esc alone.
  int focus_ = -1;
  // The size of the whole dialog, which may be more than the window shows.
  int width_ = 0, height_ = 0;
  // The dialog's row and column that appear in the window's top left corner.
  int top_ = 0, left_ = 0;
  WINDOW* win_ = nullptr;
  PANEL* panel_ = nullptr;
};

}  // namespace

int RunDialog(const DialogRequest& request, const HistoryStore& history, const std::function<void()>& on_help) {
  // Done before the first key is read, so that keys pressed earlier do not answer a dialog not yet
  // seen.
  DropTypedAhead();
  int result;
  {
    // The block ends the view before the Update below, so that the screen is drawn without it.
    DialogView view(request, history, on_help);
    result = view.Run();
  }
  Update();  // the dialog's key bar goes with it; the cursor stays hidden while the plugin works
  return result;
}

}  // namespace velqo::host::term
