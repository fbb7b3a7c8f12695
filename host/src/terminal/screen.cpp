/*
 * Start puts the terminal into ncurses mode and prepares what a signal handler needs to undo that;
 * Stop is the ordinary way back. Start has to come before any drawing, because it sets the locale
 * that UTF-8 decoding depends on and the colour pairs that Attr refers to. All drawing goes down
 * to Canvas::Char, which does the clipping and replaces control characters, so the shapes and
 * texts above it need no bounds checks of their own. Drawing changes only the window in memory;
 * nothing here refreshes the terminal.
 */
#include "terminal/screen.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>

#include "cp866_text.h"

namespace velqo::host::term {
namespace {

bool g_started = false;
termios g_saved_mode{};
bool g_have_saved_mode = false;
// What puts the terminal back after a signal: written from the handler.
char g_leave[128] = "";

// endwin may not be called from a signal handler, so this uses what Start made ready: the saved
// modes and the sequences in g_leave. The exit status follows the shell's convention: SIGINT, 2,
// gives 130.
void LeaveOnSignal(int signal) {
  if (g_have_saved_mode) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  const std::size_t n = std::strlen(g_leave);
  if (n > 0 && ::write(STDOUT_FILENO, g_leave, n) < 0) {
  }
  _exit(128 + signal);
}

void AddCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr answers null for a capability the terminal lacks and -1 for a name that is not a
  // string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  // A sequence that does not fit with its closing zero is left out whole, as half of one would
  // garble the terminal.
  if (std::strlen(g_leave) + std::strlen(value) + 1 < sizeof g_leave) std::strcat(g_leave, value);
}

// Calls `each` with every character of a UTF-8 text (a byte that starts no
// character stands for "?") until it returns false.
template <typename Each>
void ForEachWide(std::string_view utf8, Each each) {
  std::mbstate_t state{};
  for (std::size_t i = 0; i < utf8.size();) {
    wchar_t ch;
    const std::size_t n = std::mbrtowc(&ch, utf8.data() + i, utf8.size() - i, &state);
    // mbrtowc reports a bad or cut-off character as -1 or -2, which as size_t exceed any length
    // left, so one comparison catches both. The state is reset because it may hold part of a
    // character, and reading resumes one byte on.
    if (n == 0 || n > utf8.size() - i) {
      ch = L'?';
      state = {};
      i += 1;
    } else {
      i += n;
    }
    if (!each(ch)) return;
  }
}

// Covers the C0 controls, DEL and the C1 controls: an Esc in a text, 0x1B, shows as "?" and never
// reaches the terminal as a command.
char32_t Shown(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) ? U'?' : ch; }

}  // namespace

void Start() {
  if (g_started) return;
  // The terminal speaks UTF-8; without a UTF-8 locale the wide characters
  // would not reach it.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Has to be read before initscr changes the modes; it fails when standard input is not a
  // terminal.
  g_have_saved_mode = ::tcgetattr(STDIN_FILENO, &g_saved_mode) == 0;
  // Milliseconds ncurses waits to tell a lone Esc from the start of a key's sequence.
  set_escdelay(25);
  initscr();
  g_started = true;
  cbreak();
  noecho();
  // Enter now arrives as CR, not LF, which is one reason IsEnter takes both.
  nonl();
  keypad(stdscr, TRUE);
  // Redrawing must never stop to look at pending keys: they are the plugin's
  // to read while it sends (Esc), and a status box must be drawn whole.
  typeahead(-1);
  curs_set(0);
  if (has_colors()) {
    start_color();
    init_pair(kBackground, COLOR_WHITE, COLOR_BLUE);
    init_pair(kDialog, COLOR_BLACK, COLOR_WHITE);
    init_pair(kDialogFocus, COLOR_WHITE, COLOR_BLACK);
    init_pair(kEdit, COLOR_BLACK, COLOR_CYAN);
    init_pair(kWarning, COLOR_WHITE, COLOR_RED);
    init_pair(kWarningFocus, COLOR_BLACK, COLOR_WHITE);
    init_pair(kMenu, COLOR_WHITE, COLOR_CYAN);
    init_pair(kMenuSelected, COLOR_WHITE, COLOR_BLACK);
    init_pair(kViewer, COLOR_CYAN, COLOR_BLUE);
    init_pair(kViewerBar, COLOR_BLACK, COLOR_CYAN);
    init_pair(kHelpLink, COLOR_YELLOW, COLOR_BLUE);
    init_pair(kHelpLinkChosen, COLOR_BLACK, COLOR_CYAN);
  }
  // Ctrl-Down and Alt-Down as xterm-like terminals send them, whatever their
  // description says; Alt also as Esc before the key.
  for (const char* sequence : {"\033[1;5B", "\033O5B", "\033[1;3B", "\033O3B", "\033\033[B", "\033\033OB"}) {
    define_key(sequence, kKeyHistory);
  }
  // These need the terminal description that initscr loaded. They are sent in this order:
  // attributes off, cursor shown, alternate screen left.
  AddCapability("sgr0");
  AddCapability("cnorm");
  AddCapability("rmcup");
  // The handler is installed last, when the modes and sequences it uses are complete.
  struct sigaction action{};
  action.sa_handler = LeaveOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

void Stop() {
  if (!g_started) return;
  g_started = false;
  curs_set(1);
  endwin();
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

bool Started() { return g_started; }

// Start numbers the colour pairs by the Colour values, so a Colour serves as its own pair number.
// Without colours, reverse, underline and bold mark what has to stand out.
attr_t Attr(Colour colour) {
  if (has_colors()) {
    attr_t extra = colour == kDialogFocus || colour == kMenuSelected || colour == kWarningFocus ? A_BOLD : A_NORMAL;
    return COLOR_PAIR(colour) | extra;
  }
  switch (colour) {
    case kDialogFocus:
    case kMenuSelected:
    case kWarningFocus:
    case kEdit:
    case kViewerBar:
    case kHelpLinkChosen:
      return A_REVERSE;
    case kHelpLink:
      return A_UNDERLINE;
    case kWarning:
      return A_BOLD;
    default:
      return A_NORMAL;
  }
}

bool Canvas::Inside(int y, int x) const {
  const int row = y - top, col = x - left;
  return row >= 0 && col >= 0 && row < getmaxy(win) && col < getmaxx(win);
}

void Canvas::Char(int y, int x, char32_t ch, attr_t attr) const {
  if (!Inside(y, x)) return;
  wchar_t text[2] = {static_cast<wchar_t>(Shown(ch)), 0};
  cchar_t cell;
  setcchar(&cell, text, attr, PAIR_NUMBER(attr), nullptr);
  mvwadd_wch(win, y - top, x - left, &cell);
}

void Canvas::Text(int y, int x, std::string_view cp866, attr_t attr, int width) const {
  const std::size_t n = width < 0 ? cp866.size() : std::min(cp866.size(), static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < n; ++i) Char(y, x + static_cast<int>(i), Cp866CodePoint(cp866[i]), attr);
}

void Canvas::Utf8(int y, int x, std::string_view utf8, attr_t attr, int width) const {
  int column = 0;
  ForEachWide(utf8, [&](wchar_t ch) {
    const int w = std::max(0, wcwidth(ch));
    // A wide character is not split: with a width of 5 and 4 columns used, a two-column one ends
    // the text.
    if (width >= 0 && column + w > width) return false;
    Char(y, x + column, static_cast<char32_t>(ch), attr);
    column += w;
    return true;
  });
}

void Canvas::Fill(int y, int x, int width, attr_t attr) const {
  for (int i = 0; i < width; ++i) Char(y, x + i, U' ', attr);
}

void Canvas::HLine(int y, int x1, int x2, bool twin, attr_t attr) const {
  for (int x = x1; x <= x2; ++x) Char(y, x, twin ? U'═' : U'─', attr);
}

void Canvas::Frame(int y1, int x1, int y2, int x2, bool twin, attr_t attr, std::string_view title) const {
  if (x2 < x1 || y2 < y1) return;
  HLine(y1, x1, x2, twin, attr);
  HLine(y2, x1, x2, twin, attr);
  for (int y = y1 + 1; y < y2; ++y) {
    Char(y, x1, twin ? U'║' : U'│', attr);
    Char(y, x2, twin ? U'║' : U'│', attr);
  }
  // The corners go over the ends of the horizontal lines, so they must be drawn after them.
  Char(y1, x1, twin ? U'╔' : U'┌', attr);
  Char(y1, x2, twin ? U'╗' : U'┐', attr);
  Char(y2, x1, twin ? U'╚' : U'└', attr);
  Char(y2, x2, twin ? U'╝' : U'┘', attr);
  if (title.empty()) return;
  // Both corners and a blank on each side of the title are taken off. In a frame 20 columns wide
  // there is room for 16; a title of 5 has its first blank at column (20 - 7) / 2 = 6 and its text
  // from 7.
  const int room = x2 - x1 - 3;
  if (room <= 0) return;
  const int n = std::min(static_cast<int>(title.size()), room);
  const int x = x1 + (x2 - x1 + 1 - (n + 2)) / 2;
  Char(y1, x, U' ', attr);
  Text(y1, x + 1, title, attr, n);
  Char(y1, x + 1 + n, U' ', attr);
}

int Utf8Width(std::string_view utf8) {
  int width = 0;
  ForEachWide(utf8, [&](wchar_t ch) {
    width += std::max(0, wcwidth(ch));
    return true;
  });
  return width;
}

}  // namespace velqo::host::term
