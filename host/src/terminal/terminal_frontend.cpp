#include "terminal/terminal_frontend.h"

#include <panel.h>

#include <algorithm>
#include <cstring>

#include "error_output.h"
#include "terminal/dialog_view.h"
#include "terminal/file_viewer.h"
#include "terminal/list_picker.h"
#include "terminal/message_box.h"
#include "terminal/screen.h"

namespace velqo::host {

TerminalFrontend::~TerminalFrontend() { Close(); }

void TerminalFrontend::Open() {
  // What the host has to say waits until the screen is given back.
  HoldErrors(true);
  term::Start();
  DrawBackdrop();
}

void TerminalFrontend::Close() {
  for (auto& [handle, win] : screens_) delwin(win);
  screens_.clear();
  term::Stop();
  HoldErrors(false);
}

void TerminalFrontend::DrawBackdrop() {
  wbkgd(stdscr, term::Attr(term::kBackground));
  werase(stdscr);
  const term::Canvas canvas{stdscr};
  canvas.Fill(0, 0, COLS, term::Attr(term::kViewerBar));
  canvas.Utf8(0, 1, "velqo", term::Attr(term::kViewerBar));
  wnoutrefresh(stdscr);
  update_panels();
  doupdate();
}

int TerminalFrontend::Menu(const MenuRequest& request) {
  term::ListSpec spec;
  spec.title = request.title;
  spec.bottom = request.bottom;
  spec.wrap = (request.flags & FMENU_WRAPMODE) != 0;
  spec.x = request.x;
  spec.y = request.y;
  spec.max_rows = request.max_height;
  for (int i = 0; i < request.count; ++i) {
    const MenuItem& item = request.items[i];
    term::ListLine line;
    line.text = std::string(item.Text, strnlen(item.Text, sizeof item.Text));
    line.checked = item.Checked != 0;
    line.separator = item.Separator != 0;
    spec.lines.push_back(line);
    if (item.Selected != 0 && spec.initial == 0) spec.initial = i;
  }
  spec.on_help = [this, topic = request.help] { ShowHelp(topic); };
  return term::PickFromList(spec);
}

int TerminalFrontend::Dialog(const DialogRequest& request, const HistoryStore& history) {
  return term::RunDialog(request, history, [this, topic = request.help] { ShowHelp(topic); });
}

int TerminalFrontend::Message(const MessageRequest& request) { return term::ShowBox(request); }

void TerminalFrontend::SaveScreen(std::intptr_t handle) {
  WINDOW* copy = dupwin(stdscr);
  if (copy != nullptr) screens_[handle] = copy;
}

bool TerminalFrontend::RestoreScreen(std::intptr_t handle) {
  if (handle == 0) {
    // No saved screen: the host's own backdrop.
    DrawBackdrop();
    return true;
  }
  const auto found = screens_.find(handle);
  if (found == screens_.end()) return false;
  WINDOW* saved = found->second;
  const int rows = std::min(getmaxy(saved), LINES), cols = std::min(getmaxx(saved), COLS);
  copywin(saved, stdscr, 0, 0, 0, 0, rows - 1, cols - 1, FALSE);
  touchwin(stdscr);
  wnoutrefresh(stdscr);
  update_panels();
  doupdate();
  delwin(saved);
  screens_.erase(found);
  return true;
}

void TerminalFrontend::ShowHelp(const std::string& topic) {
  const std::optional<std::vector<std::string>> lines =
      help_ && !topic.empty() ? help_->Topic(topic) : std::nullopt;
  if (!lines) {
    beep();
    return;
  }
  term::ViewLines("Help: " + topic, *lines);
}

bool TerminalFrontend::Viewer(const std::string& path) { return term::ViewFile(path); }

}  // namespace velqo::host
