#include "terminal/file_viewer.h"

#include <panel.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "cp866_text.h"
#include "terminal/screen.h"
#include "text_source.h"
#include "viewer_page.h"

namespace velqo::host::term {
namespace {

constexpr char kKeysLine[] = "Up Down PgUp PgDn Home End Left Right: move   F7 /: find  n: next   q Esc F10: close";

// What one drawing of the viewer shows, besides the lines of the text.
struct Frame {
  std::string title;    // UTF-8
  std::string problem;  // UTF-8, above the lines
  std::string bottom;   // UTF-8: the keys, a prompt or a notice
};

std::string Whereabouts(const ViewerPage& page) {
  std::string where;
  if (page.top_line() != 0) where = "Line " + std::to_string(page.top_line()) + "  ";
  if (page.left() > 0) where += "Col " + std::to_string(page.left() + 1) + "  ";
  return where + std::to_string(page.Percent()) + "%";
}

// The whole screen: the title bar, the lines, the bottom bar.
void Draw(WINDOW* win, const Frame& frame, const std::vector<std::string>& lines, const std::string& where) {
  wbkgd(win, Attr(kViewer));
  werase(win);
  const Canvas canvas{win};
  canvas.Fill(0, 0, COLS, Attr(kViewerBar));
  const int where_width = Utf8Width(where);
  canvas.Utf8(0, 1, frame.title, Attr(kViewerBar), std::max(0, COLS - where_width - 3));
  canvas.Utf8(0, COLS - where_width - 1, where, Attr(kViewerBar));
  if (!frame.problem.empty()) canvas.Utf8(1, 0, frame.problem, Attr(kViewer), COLS);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    canvas.Text(static_cast<int>(row) + 1, 0, lines[row], Attr(kViewer), COLS);
  }
  canvas.Fill(LINES - 1, 0, COLS, Attr(kViewerBar));
  canvas.Utf8(LINES - 1, 1, frame.bottom, Attr(kViewerBar), COLS - 2);
  wnoutrefresh(win);
  update_panels();
  doupdate();
}

// The text to find, typed in the bottom bar (the last one offered again);
// nothing when the prompt is left with Esc.
std::optional<std::string> AskFind(WINDOW* win, const Frame& frame, const std::vector<std::string>& lines,
                                   const std::string& where, std::string text) {
  for (;;) {
    Frame asking = frame;
    asking.bottom = "Find: " + Cp866ToUtf8(text) + "_   Enter: find   Esc: cancel";
    Draw(win, asking, lines, where);
    const Key key = ReadKey(win);
    if (IsEsc(key)) return std::nullopt;
    if (IsEnter(key)) return text;
    const bool erase = key.special ? key.code == KEY_BACKSPACE : (key.code == 127 || key.code == 8);
    if (erase) {
      if (!text.empty()) text.pop_back();
    } else if (!key.special && key.code >= 0x20) {
      // Only what the log's code page can hold can be found in it.
      if (const std::optional<unsigned char> byte = Cp866Byte(static_cast<char32_t>(key.code))) {
        text += static_cast<char>(*byte);
      }
    }
  }
}

// The viewer's window until it is closed.
void Show(const std::string& title, TextSource& text, const std::string& problem) {
  WINDOW* win = newwin(LINES, COLS, 0, 0);
  if (win == nullptr) return;
  keypad(win, TRUE);
  PANEL* panel = new_panel(win);
  curs_set(0);
  ViewerPage page(text);
  std::string search;
  std::string notice;
  for (bool open = true; open;) {
    // The screen's size is read anew for every drawing.
    const int rows = std::max(1, LINES - 2);
    page.Refresh();
    const std::vector<std::string> lines = page.Screen(rows, COLS);
    const Frame frame{title, problem, notice.empty() ? kKeysLine : notice};
    notice.clear();
    Draw(win, frame, lines, Whereabouts(page));
    const Key key = ReadKey(win);
    const bool find_again = (!key.special && key.code == 'n') || (key.special && key.code == KEY_F(17));
    const bool find_new = (!key.special && key.code == '/') || (key.special && key.code == KEY_F(7));
    if (find_new || (find_again && search.empty())) {
      const std::optional<std::string> asked = AskFind(win, frame, lines, Whereabouts(page), search);
      if (!asked || asked->empty()) continue;
      search = *asked;
    }
    if (find_new || find_again) {
      if (!search.empty() && !page.FindNext(search, COLS)) notice = "Not found: " + Cp866ToUtf8(search);
      continue;
    }
    if (IsEsc(key) || (!key.special && (key.code == 'q' || key.code == 'Q'))) break;
    if (!key.special) {
      if (key.code == ' ') page.LinesDown(rows, rows);
      continue;
    }
    switch (key.code) {
      case KEY_F(10): open = false; break;
      case KEY_UP: page.LinesUp(1); break;
      case KEY_DOWN: page.LinesDown(1, rows); break;
      case KEY_PPAGE: page.LinesUp(rows); break;
      case KEY_NPAGE: page.LinesDown(rows, rows); break;
      case KEY_HOME: page.Home(); break;
      case KEY_END: page.End(rows); break;
      case KEY_LEFT: page.Left(); break;
      case KEY_RIGHT: page.Right(); break;
      case KEY_RESIZE: wresize(win, LINES, COLS); break;
      default: break;
    }
  }
  del_panel(panel);
  delwin(win);
  update_panels();
  doupdate();
}

}  // namespace

bool ViewFile(const std::string& path) {
  std::string problem;
  auto file = std::make_unique<FileBytes>();
  const bool opened = file->Open(path, &problem);
  TextSource text(opened ? std::unique_ptr<ByteSource>(std::move(file)) : std::make_unique<MemoryBytes>(""));
  Show(path, text, problem);
  return opened;
}

void ViewLines(const std::string& title, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  TextSource text(std::make_unique<MemoryBytes>(std::move(bytes)));
  Show(title, text, "");
}

}  // namespace velqo::host::term
