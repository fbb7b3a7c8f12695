/*
 * Each call from the plugin first follows any change of the terminal's size, then hands the work
 * to a list, dialog, box or viewer that runs until it is answered. The one lasting piece of
 * picture is status_, the request behind the box without buttons, from which DrawBase repaints the
 * standard window whenever asked. Saving and restoring a screen therefore copies that request, not
 * cells. Open must come before these calls; Close undoes it in reverse and may be repeated, as the
 * destructor does.
 */
#include "terminal/terminal_frontend.h"

#include <cstring>

#include "error_output.h"
#include "terminal/dialog_view.h"
#include "terminal/file_viewer.h"
#include "terminal/help_view.h"
#include "terminal/host_words.h"
#include "terminal/layers.h"
#include "terminal/list_picker.h"
#include "terminal/message_box.h"
#include "terminal/screen.h"

namespace velqo::host {

TerminalFrontend::TerminalFrontend(std::optional<HelpFile> help, bool russian) : help_(std::move(help)) {
  term::SpeakRussian(russian);
}

TerminalFrontend::~TerminalFrontend() { Close(); }

void TerminalFrontend::Open() {
  // What the host has to say waits until the screen is given back.
  HoldErrors(true);
  term::Start();
  open_ = true;
  term::SetBase([this] { DrawBase(); });
  term::RedrawBase();
}

void TerminalFrontend::Close() {
  if (!open_) return;
  open_ = false;
  term::ForgetScreen();
  screens_.clear();
  status_.reset();
  term::Stop();
  // Comes after Stop, so that held messages do not land on a screen still in ncurses mode.
  HoldErrors(false);
}

namespace {

// "" when the opening sent nothing, or a page of it did not get through
// (the plugin's box has said so).
std::string DeliveredNote(const std::optional<RunReport>& last) {
  if (!last) return {};
  // A delivered page whose outcome is not "sent" counts as accepted: accepted, sent, accepted
  // gives 2 and 1. A single undelivered page makes the whole note empty.
  int accepted = 0, sent = 0;
  for (const ReportedPage& page : last->pages) {
    if (!page.Delivered()) return {};
    (page.outcome == "sent" ? sent : accepted) += 1;
  }
  return term::PagesDelivered(accepted, sent);
}

}  // namespace

void TerminalFrontend::NextOpening(const std::optional<RunReport>& last) {
  // Cleared before the redraw, which would otherwise bring the last status box back.
  status_.reset();
  term::FollowResize();
  term::RedrawBase();
  term::DropTypedAhead();
  const std::string note = DeliveredNote(last);
  if (!note.empty()) term::Notice(note);
}

// The backdrop on the whole screen, and the box that lies on it.
void TerminalFrontend::DrawBase() {
  wbkgd(stdscr, term::Attr(term::kBackground));
  werase(stdscr);
  const term::Canvas canvas{stdscr};
  canvas.Fill(0, 0, COLS, term::Attr(term::kViewerBar));
  canvas.Utf8(0, 1, "velqo", term::Attr(term::kViewerBar));
  // Measured anew on each redraw, so the box is centred again after the terminal changes size.
  if (status_) term::DrawStatusBox(*status_);
  // Only copies to ncurses' virtual screen; the terminal sees it at the next doupdate, together
  // with whatever lies above.
  wnoutrefresh(stdscr);
}

int TerminalFrontend::Menu(const MenuRequest& request) {
  term::FollowResize();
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
    // Text is a fixed array that may be full to its last byte, so the search for its end is
    // bounded.
    line.text = std::string(item.Text, strnlen(item.Text, sizeof item.Text));
    line.checked = item.Checked != 0;
    line.separator = item.Separator != 0;
    spec.lines.push_back(line);
    // With items 3 and 5 both marked the list opens on 3; with none marked it opens on 0.
    if (item.Selected != 0 && spec.initial == 0) spec.initial = i;
  }
  spec.on_help = [this, topic = request.help] { ShowHelp(topic); };
  spec.keys = term::KeyBar({term::Word::kEnterChoose, term::Word::kEscClose, term::Word::kF1Help});
  return term::PickFromList(spec);
}

int TerminalFrontend::Dialog(const DialogRequest& request, const HistoryStore& history) {
  term::FollowResize();
  return term::RunDialog(request, history, [this, topic = request.help] { ShowHelp(topic); });
}

int TerminalFrontend::Message(const MessageRequest& request) {
  term::FollowResize();
  // Only requests with at least one button go to AskBox, whose focus arithmetic relies on it. The
  // others return 0 at once, without waiting for a key.
  if (!request.buttons.empty()) return term::AskBox(request);
  // A box without buttons takes the place of the one before.
  status_ = request;
  term::RedrawBase();
  return 0;
}

// An empty status_ is saved too and means the bare backdrop. Saving again under the same handle
// replaces the earlier copy.
void TerminalFrontend::SaveScreen(std::intptr_t handle) { screens_[handle] = status_; }

bool TerminalFrontend::RestoreScreen(std::intptr_t handle) {
  term::FollowResize();
  if (handle == 0) {
    // No saved screen: the host's own backdrop.
    status_.reset();
  } else {
    const auto found = screens_.find(handle);
    // An unknown handle changes nothing. A known one works once, since its entry is erased after
    // use.
    if (found == screens_.end()) return false;
    status_ = found->second;
    screens_.erase(found);
  }
  term::RedrawBase();
  return true;
}

void TerminalFrontend::ShowHelp(const std::string& topic) {
  // Beeps when there is no help file, no topic, or the viewer could not show the topic.
  if (!help_ || topic.empty() || !term::ViewHelp(*help_, topic)) beep();
}

bool TerminalFrontend::Viewer(const std::string& path) {
  term::FollowResize();
  return term::ViewFile(path);
}

}  // namespace velqo::host
