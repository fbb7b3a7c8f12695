/*
 * Shows text on the whole screen and lets the user scroll it until a closing key. A file or a list
 * of lines is first cut into lines with the tabs expanded, so that from there on one byte is one
 * column; the display loop then redraws everything after each key. A file that will not open goes
 * through the same loop with a message in place of lines.
 */
#include "terminal/file_viewer.h"

#include <panel.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cp866_text.h"
#include "terminal/screen.h"

namespace velqo::host::term {
namespace {

// Also the step by which Left and Right scroll.
constexpr int kTabWidth = 8;

std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < content.size()) {
    std::size_t end = content.find('\n', from);
    // A last line without a newline still counts, while a closing newline adds no empty line:
    // "a\n" is one line and "a\n\n" two.
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tabs become blanks up to the next tab stop.
    std::string expanded;
    for (char c : line) {
      if (c == '\t') {
        // Fills up to the next multiple of 8: after abc a tab adds 5 blanks, after 8 characters a
        // full 8.
        expanded.append(kTabWidth - expanded.size() % kTabWidth, ' ');
      } else {
        expanded += c;
      }
    }
    lines.push_back(std::move(expanded));
    from = end + 1;
  }
  return lines;
}

// The viewer's window until it is closed; `problem` (UTF-8) stands above the lines.
void Show(const std::string& title, const std::vector<std::string>& lines, const std::string& problem) {
  WINDOW* win = newwin(LINES, COLS, 0, 0);
  if (win == nullptr) return;
  keypad(win, TRUE);
  PANEL* panel = new_panel(win);
  curs_set(0);
  int top = 0, left = 0;
  for (bool open = true; open;) {
    // The top and bottom rows hold the bars.
    const int rows = std::max(1, LINES - 2);
    const int count = static_cast<int>(lines.size());
    // The keys below move `top` freely and this brings it back into range. With 100 lines and 23
    // rows, End sets 100 and the clamp makes it 77, so the last line stands at the bottom.
    top = std::clamp(top, 0, std::max(0, count - rows));
    wbkgd(win, Attr(kViewer));
    werase(win);
    const Canvas canvas{win};
    canvas.Fill(0, 0, COLS, Attr(kViewerBar));
    const std::string where = count == 0 ? "" : std::to_string(std::min(top + rows, count)) + "/" + std::to_string(count);
    // The title stops short of the position: with 80 columns and 23/100 it gets columns 1 to 71,
    // and the position starts at 73.
    canvas.Utf8(0, 1, title, Attr(kViewerBar), std::max(0, COLS - static_cast<int>(where.size()) - 3));
    canvas.Utf8(0, COLS - static_cast<int>(where.size()) - 1, where, Attr(kViewerBar));
    if (!problem.empty()) {
      canvas.Utf8(1, 0, problem, Attr(kViewer), COLS);
    }
    for (int row = 0; row < rows && top + row < count; ++row) {
      const std::string& line = lines[static_cast<std::size_t>(top + row)];
      // Lines that end left of the view are skipped, as substr throws when it starts past the end.
      if (static_cast<int>(line.size()) > left) canvas.Text(row + 1, 0, std::string_view(line).substr(left), Attr(kViewer), COLS);
    }
    canvas.Fill(LINES - 1, 0, COLS, Attr(kViewerBar));
    canvas.Utf8(LINES - 1, 1, "Up Down PgUp PgDn Home End Left Right: move   q Esc F10: close", Attr(kViewerBar), COLS - 2);
    wnoutrefresh(win);
    update_panels();
    doupdate();
    const Key key = ReadKey(win);
    if (IsEsc(key) || (!key.special && (key.code == 'q' || key.code == 'Q'))) break;
    if (!key.special) {
      if (key.code == ' ') top += rows;
      continue;
    }
    switch (key.code) {
      case KEY_F(10): open = false; break;
      case KEY_UP: --top; break;
      case KEY_DOWN: ++top; break;
      case KEY_PPAGE: top -= rows; break;
      case KEY_NPAGE: top += rows; break;
      case KEY_HOME: top = 0; left = 0; break;
      case KEY_END: top = count; break;
      case KEY_LEFT: left = std::max(0, left - kTabWidth); break;
      case KEY_RIGHT: left += kTabWidth; break;
      default: break;
    }
  }
  // The panel goes before its window, and the refresh then uncovers the screen below.
  del_panel(panel);
  delwin(win);
  update_panels();
  doupdate();
}

}  // namespace

bool ViewFile(const std::string& path) {
  std::vector<std::string> lines;
  std::string problem;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The message is shown in the viewer, and being non-empty it also makes the result false. An
    // empty file has no message and returns true.
    problem = "Cannot open " + path + ": " + std::strerror(errno);
  } else {
    lines = SplitLines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  Show(path, lines, problem);
  return problem.empty();
}

void ViewLines(const std::string& title, const std::vector<std::string>& lines) {
  std::string text;
  // Joined and split again so that tabs are expanded as in a file. The newline after each line
  // keeps empty ones, and a string with a newline inside becomes several lines.
  for (const std::string& line : lines) text += line + "\n";
  Show(title, SplitLines(text), "");
}

}  // namespace velqo::host::term
