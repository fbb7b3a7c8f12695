/*
 * Lets the user read help topics and move between them by links. The visits form a stack, trail_:
 * Open pushes a topic, Backspace pops one, and drawing, scrolling and link choice work on the last
 * visit, so going back restores its scroll position and chosen link. Open must have succeeded once
 * before Run, since the other methods take trail_.back() without a check.
 */
#include "terminal/help_view.h"

#include <panel.h>

#include <algorithm>
#include <vector>

#include "terminal/host_words.h"
#include "terminal/layers.h"
#include "terminal/page_frame.h"

namespace velqo::host::term {
namespace {

// A topic as it is being read: where it is scrolled to, which link is chosen.
struct Visit {
  std::string name;
  HelpTopic topic;
  int top = 0;
  // An index into topic.links; -1 when the topic has none.
  int link = -1;
};

class HelpView final : public Layer {
 public:
  explicit HelpView(const HelpFile& help) : help_(help) {}

  // Pushes a visit only when the topic exists; on false the trail is unchanged and the reader
  // stays put.
  bool Open(const std::string& name) {
    std::optional<HelpTopic> topic = help_.Topic(name);
    if (!topic) return false;
    // The name is copied here, before push_back: Follow passes a reference to a string inside
    // trail_, which may move when the vector grows.
    Visit visit{name, std::move(*topic)};
    visit.link = visit.topic.links.empty() ? -1 : 0;
    trail_.push_back(std::move(visit));
    return true;
  }

  void Run() {
    Place();
    if (window_.win() == nullptr) return;
    for (;;) {
      Draw();
      Update();
      const Key key = ReadKey(window_.win());
      if (IsEsc(key) || (!key.special && (key.code == 'q' || key.code == 'Q'))) return;
      if (IsEnter(key)) {
        Follow();
        continue;
      }
      const bool back = key.special ? key.code == KEY_BACKSPACE : (key.code == 127 || key.code == 8);
      if (back) {
        // The first topic is not popped, which keeps trail_.back() valid.
        if (trail_.size() > 1) trail_.pop_back();
        continue;
      }
      if (!key.special) {
        if (key.code == '\t') Choose(+1);
        continue;
      }
      Visit& now = trail_.back();
      const int rows = PageRows();
      switch (key.code) {
        case KEY_F(10): return;
        case KEY_BTAB: Choose(-1); break;
        case KEY_UP: now.top -= 1; break;
        case KEY_DOWN: now.top += 1; break;
        case KEY_PPAGE: now.top -= rows; break;
        case KEY_NPAGE: now.top += rows; break;
        case KEY_HOME: now.top = 0; break;
        case KEY_END: now.top = LastTop(now); break;
        default: break;
      }
      // The keys above may overshoot either end. With 30 lines and 20 rows the last top is 10, so
      // PgDn from 5 gives 25 and is cut to 10. KEY_RESIZE also comes through here, fitting the
      // position to the new height.
      now.top = std::clamp(now.top, 0, LastTop(now));
    }
  }

  void Place() override {
    if (window_.Fit()) Draw();
  }

  // The help's own bottom line holds its keys.
  std::string Keys() const override { return {}; }

 private:
  static int LastTop(const Visit& visit) {
    return std::max(0, static_cast<int>(visit.topic.lines.size()) - PageRows());
  }

  // The next or previous link from the chosen one, round past either end,
  // scrolled into view.
  void Choose(int step) {
    Visit& now = trail_.back();
    const int count = static_cast<int>(now.topic.links.size());
    if (count == 0) return;
    // Adding count keeps the remainder from being negative: with 3 links, -1 from link 0 gives 2,
    // and +1 from link 2 gives 0.
    now.link = now.link < 0 ? 0 : ((now.link + step) % count + count) % count;
    const int line = static_cast<int>(now.topic.links[static_cast<std::size_t>(now.link)].line);
    if (line < now.top) now.top = line;
    if (line >= now.top + PageRows()) now.top = line - PageRows() + 1;
  }

  void Follow() {
    const Visit& now = trail_.back();
    if (now.link < 0 || !Open(now.topic.links[static_cast<std::size_t>(now.link)].topic)) beep();
  }

  void Draw() {
    const Visit& now = trail_.back();
    DrawPageFrame(window_.win(), Say(Word::kHelpTitle) + now.name, "", Say(Word::kHelpKeys));
    const Canvas canvas{window_.win(), now.top - 1, 0};
    for (int row = 0; row < PageRows(); ++row) {
      const std::size_t line = static_cast<std::size_t>(now.top + row);
      if (line >= now.topic.lines.size()) break;
      canvas.Text(static_cast<int>(line), 0, now.topic.lines[line], Attr(kViewer), COLS);
    }
    for (std::size_t i = 0; i < now.topic.links.size(); ++i) {
      const HelpLink& link = now.topic.links[i];
      const int row = static_cast<int>(link.line);
      if (row < now.top || row >= now.top + PageRows()) continue;
      // The link must lie within the topic's lines, as substr throws when the column is past the
      // line's end.
      const std::string text = now.topic.lines[link.line].substr(link.column, link.length);
      const attr_t attr = Attr(static_cast<int>(i) == now.link ? kHelpLinkChosen : kHelpLink);
      canvas.Text(row, static_cast<int>(link.column), text, attr,
                  std::max(0, COLS - static_cast<int>(link.column)));
    }
  }

  const HelpFile& help_;
  std::vector<Visit> trail_;
  PageWindow window_;
};

}  // namespace

bool ViewHelp(const HelpFile& help, const std::string& topic) {
  {
    HelpView view(help);
    if (!view.Open(topic)) return false;
    view.Run();
  }
  Update();
  return true;
}

}  // namespace velqo::host::term
