/*
 * A box's request is copied without line ends, measured against the present screen and painted by
 * DrawBox through a Canvas; both public calls share this path. A status box is painted straight
 * into stdscr with a shifted canvas and leaves nothing behind here to take down. A box with
 * buttons has a window, a panel and a key loop of its own, all gone before AskBox returns.
 * Throughout, lines[0] is the title and the body starts at index 1, which is also its row in the
 * box.
 */
#include "terminal/message_box.h"

#include <panel.h>

#include <algorithm>

#include "terminal/layers.h"
#include "terminal/screen.h"

namespace velqo::host::term {
namespace {

// The box's lines as drawn: without the line ends a server's reply brings.
MessageRequest Shown(const MessageRequest& request) {
  MessageRequest shown = request;
  for (std::string& line : shown.lines) {
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }), line.end());
  }
  return shown;
}

struct BoxLayout {
  int width = 0, height = 0;
  int buttons_width = 0;
  int y = 0, x = 0;  // the corner on the screen
};

// Four columns more than the text, for the "[ " and " ]" that DrawBox puts around it.
int CaptionWidth(const std::string& caption) { return static_cast<int>(caption.size()) + 4; }

// The box's size, centred on the screen as it is now.
BoxLayout Measure(const MessageRequest& request) {
  BoxLayout layout;
  int inner = 0;
  for (std::size_t i = 1; i < request.lines.size(); ++i) {
    if (request.lines[i] != kDividerLine) inner = std::max(inner, static_cast<int>(request.lines[i].size()));
  }
  for (const std::string& caption : request.buttons) layout.buttons_width += CaptionWidth(caption) + 1;
  // The sum counted a gap after every button, and the last has none: captions of 2 and 6
  // characters give 7 + 11 - 1 = 17. Without buttons the max keeps the -1 out.
  layout.buttons_width = std::max(0, layout.buttons_width - 1);
  const int title = request.lines.empty() ? 0 : static_cast<int>(request.lines[0].size()) + 2;
  inner = std::max({inner, layout.buttons_width, title, 10});
  // The six extra columns are the two edges and two blanks inside each, so text starts at column 3
  // in DrawBox.
  layout.width = std::min(inner + 6, COLS);
  const int body = std::max(0, static_cast<int>(request.lines.size()) - 1);
  // Body, two edges and a button row: a title, three lines and buttons take 3 + 2 + 1 = 6 rows,
  // with the buttons on row 4.
  layout.height = std::min(body + 2 + (request.buttons.empty() ? 0 : 1), LINES);
  layout.y = (LINES - layout.height) / 2;
  layout.x = (COLS - layout.width) / 2;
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
    // On a screen too low for the whole body the rest is dropped, so that the bottom edge stays
    // intact.
    if (y >= layout.height - 1) break;
    const std::string& line = request.lines[i];
    if (line == kDividerLine) {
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

// Holds its own copy of the request, so a new Place can measure it again. The focus lives outside
// the window and survives that.
class ButtonBox final : public Layer {
 public:
  explicit ButtonBox(const MessageRequest& request) : request_(Shown(request)) {}
  ~ButtonBox() override { Remove(); }

  int Run() {
    Place();
    // Must be at least 1, since the focus moves modulo this count.
    const int count = static_cast<int>(request_.buttons.size());
    for (;;) {
      Draw();
      Update();
      // If newwin failed the box cannot be seen, but keys still come through stdscr and Run can
      // end.
      const Key key = ReadKey(win_ != nullptr ? win_ : stdscr);
      if (IsEsc(key)) return -1;
      if (IsEnter(key) || (!key.special && key.code == ' ')) return focus_;
      if ((key.special && (key.code == KEY_RIGHT || key.code == KEY_DOWN)) || (!key.special && key.code == '\t')) {
        focus_ = (focus_ + 1) % count;
      } else if (key.special && (key.code == KEY_LEFT || key.code == KEY_UP || key.code == KEY_BTAB)) {
        // Adding count - 1 steps back without going negative: with 3 buttons, 0 becomes 2.
        focus_ = (focus_ + count - 1) % count;
      }
    }
  }

  void Place() override {
    Remove();
    layout_ = Measure(request_);
    win_ = newwin(layout_.height, layout_.width, layout_.y, layout_.x);
    if (win_ == nullptr) return;
    keypad(win_, TRUE);
    panel_ = new_panel(win_);
    Draw();
  }

  std::string Keys() const override { return {}; }

 private:
  void Draw() {
    if (win_ != nullptr) DrawBox(Canvas{win_}, request_, layout_, focus_);
  }

  void Remove() {
    // The panel refers to the window, so it goes first. Clearing both pointers lets Place and the
    // destructor call this in any state.
    if (panel_ != nullptr) del_panel(panel_);
    if (win_ != nullptr) delwin(win_);
    panel_ = nullptr;
    win_ = nullptr;
  }

  const MessageRequest request_;
  BoxLayout layout_;
  int focus_ = 0;
  WINDOW* win_ = nullptr;
  PANEL* panel_ = nullptr;
};

}  // namespace

void DrawStatusBox(const MessageRequest& request) {
  const MessageRequest shown = Shown(request);
  const BoxLayout layout = Measure(shown);
  // The negative offsets move the box to its place: with layout.y = 8, box row 0 lands on row 0 +
  // 8 of stdscr. Focus -1 matches no button.
  DrawBox(Canvas{stdscr, -layout.y, -layout.x}, shown, layout, -1);
}

int AskBox(const MessageRequest& request) {
  DropTypedAhead();
  int result;
  {
    // The inner scope destroys the box, and with it the panel, before the Update below composes
    // the screen without it.
    ButtonBox box(request);
    result = box.Run();
  }
  Update();
  return result;
}

}  // namespace velqo::host::term
