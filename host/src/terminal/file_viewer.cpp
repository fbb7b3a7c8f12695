/*
 * Shows a file in a full-screen window and runs its key loop until the user leaves. The file's
 * bytes reach the page through a TextSource, and the page hands Draw the lines for the present
 * screen size; Run turns keys into scrolling or searching, and the next pass of its loop draws the
 * result. The bottom bar is shared by setting strings: Draw picks the prompt, the notice or the
 * key hints, in that order. When the terminal changes size during a key read, Place redraws the
 * view from inside ReadKey.
 */
#include "terminal/file_viewer.h"

#include <panel.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "cp866_text.h"
#include "terminal/host_words.h"
#include "terminal/layers.h"
#include "terminal/page_frame.h"
#include "terminal/screen.h"
#include "text_source.h"
#include "viewer_page.h"

namespace velqo::host::term {
namespace {

class FileView final : public Layer {
 public:
  FileView(const std::string& title, TextSource& text, const std::string& problem)
      : title_(title), problem_(problem), page_(text) {}

  // Until the viewer is closed.
  void Run() {
    Place();
    if (window_.win() == nullptr) return;
    for (;;) {
      // The screen's size is read anew for every drawing.
      const int rows = PageRows();
      page_.Refresh();
      Draw();
      Update();
      // The notice has just been drawn, so it stays on the screen until the next key and is gone
      // from the drawing after it.
      notice_.clear();
      const Key key = ReadKey(window_.win());
      const bool find_again = (!key.special && key.code == 'n') || (key.special && key.code == KEY_F(17));
      const bool find_new = (!key.special && key.code == '/') || (key.special && key.code == KEY_F(7));
      if (find_new || (find_again && search_.empty())) {
        const std::optional<std::string> asked = AskFind();
        // Esc and an empty text both leave the earlier search_ as it was, so n can still repeat
        // it.
        if (!asked || asked->empty()) continue;
        search_ = *asked;
      }
      if (find_new || find_again) {
        if (!search_.empty() && !page_.FindNext(search_, COLS)) notice_ = Say(Word::kNotFound) + Cp866ToUtf8(search_);
        continue;
      }
      if (IsEsc(key) || (!key.special && (key.code == 'q' || key.code == 'Q'))) return;
      // Characters must not reach the switch below, because their codes overlap the curses key
      // numbers: KEY_DOWN is 258, which is also the letter U+0102.
      if (!key.special) {
        if (key.code == ' ') page_.LinesDown(rows, rows);
        continue;
      }
      switch (key.code) {
        case KEY_F(10): return;
        case KEY_UP: page_.LinesUp(1); break;
        case KEY_DOWN: page_.LinesDown(1, rows); break;
        case KEY_PPAGE: page_.LinesUp(rows); break;
        case KEY_NPAGE: page_.LinesDown(rows, rows); break;
        case KEY_HOME: page_.Home(); break;
        case KEY_END: page_.End(rows); break;
        case KEY_LEFT: page_.Left(); break;
        case KEY_RIGHT: page_.Right(); break;
        default: break;
      }
    }
  }

  void Place() override {
    if (window_.Fit()) Draw();
  }

  // The viewer's own bottom line holds its keys.
  std::string Keys() const override { return {}; }

 private:
  std::string Whereabouts() const {
    std::string where;
    if (page_.top_line() != 0) where = Say(Word::kLine) + std::to_string(page_.top_line()) + "  ";
    // left() counts from 0 and the column shown counts from 1, so an offset of 8 reads as column
    // 9.
    if (page_.left() > 0) where += Say(Word::kColumn) + std::to_string(page_.left() + 1) + "  ";
    return where + std::to_string(page_.Percent()) + "%";
  }

  // The whole screen: the title bar, the lines, the bottom bar (the keys, a
  // prompt or a notice).
  void Draw() {
    const std::vector<std::string> lines = page_.Screen(PageRows(), COLS);
    const std::string bottom = !prompt_.empty() ? prompt_ : !notice_.empty() ? notice_ : Say(Word::kViewerKeys);
    DrawPageFrame(window_.win(), title_, Whereabouts(), bottom);
    const Canvas canvas{window_.win()};
    if (!problem_.empty()) canvas.Utf8(1, 0, problem_, Attr(kViewer), COLS);
    for (std::size_t row = 0; row < lines.size(); ++row) {
      canvas.Text(static_cast<int>(row) + 1, 0, lines[row], Attr(kViewer), COLS);
    }
  }

  // The text to find, typed in the bottom bar (the last one offered again);
  // nothing when the prompt is left with Esc.
  std::optional<std::string> AskFind() {
    // A copy is edited, so leaving with Esc does not disturb search_.
    std::string text = search_;
    std::optional<std::string> found;
    for (;;) {
      // The prompt is a member so that a resize inside ReadKey, which draws through Place, shows
      // it again.
      prompt_ = Say(Word::kFind) + Cp866ToUtf8(text) + "_" + Say(Word::kFindKeys);
      Draw();
      Update();
      const Key key = ReadKey(window_.win());
      if (IsEsc(key)) break;
      if (IsEnter(key)) {
        found = text;
        break;
      }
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
    prompt_.clear();
    return found;
  }

  const std::string title_, problem_;
  ViewerPage page_;
  // search_ holds CP866 bytes for the page to look for; notice_ and prompt_ are UTF-8 for the bar.
  std::string search_, notice_, prompt_;
  PageWindow window_;
};

}  // namespace

bool ViewFile(const std::string& path) {
  std::string problem;
  auto file = std::make_unique<FileBytes>();
  const bool opened = file->Open(path, &problem);
  // After a failed open an empty source in memory takes the file's place, so the viewer still runs
  // and can show the problem.
  TextSource text(opened ? std::unique_ptr<ByteSource>(std::move(file)) : std::make_unique<MemoryBytes>(""));
  {
    FileView view(path, text, problem);
    view.Run();
  }
  // The block above has ended the view, so this update shows the screen without it.
  Update();
  return opened;
}

}  // namespace velqo::host::term
