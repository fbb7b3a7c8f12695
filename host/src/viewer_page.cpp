/*
 * Turns a position in a text into lines of screen cells, and moves that position. A line passes
 * from TextSource as bytes through ViewedCells, which makes one cell of each character, to
 * DisplayCells, which widens tabs and cuts out the visible columns. The top is kept as the byte
 * offset of a line start. Screen also records what Right and Percent use, so those two answer for
 * the last screen built.
 */
#include "viewer_page.h"

#include <algorithm>

#include "cp866_text.h"
#include "text/utf8.h"

namespace velqo::host {
namespace {

// Bytes read of a line beyond the columns it may show: tabs only widen a
// line, so this many more tell whether it goes on to the right, CRs at its
// end aside.
constexpr std::size_t kLookAhead = 64;
// The most bytes one column takes: a character of UTF-8.
constexpr std::size_t kBytesPerColumn = 4;

// The column at which `offset` of a line that starts at `line_start` is drawn.
int ColumnOf(TextSource& text, uint64_t line_start, uint64_t offset) {
  bool whole = false;
  const std::string before =
      ViewedCells(text.LineBytes(line_start, static_cast<std::size_t>(offset - line_start), &whole), true);
  int column = 0;
  // Tabs are widened by the same rule as in DisplayCells, or a match would be placed in the wrong
  // column: a tab at column 3 leads to column 8.
  for (char c : before) column = c == '\t' ? column + kTabWidth - column % kTabWidth : column + 1;
  return column;
}

}  // namespace

std::string ViewedCells(std::string_view bytes, bool whole) {
  std::string cells;
  cells.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t start = at;
    if (const std::optional<char32_t> code_point = NextCodePoint(bytes, &at)) {
      const std::optional<unsigned char> byte = Cp866Byte(*code_point);
      cells += byte ? static_cast<char>(*byte) : '?';
      continue;
    }
    // The start of a character whose rest was not read yet.
    const auto lead = static_cast<unsigned char>(bytes[start]);
    // The length that the lead byte promises. With `whole` false, a lone D0 at the end is dropped
    // as cut short; with it true, it is shown as a cell of its own.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (!whole && start + length > bytes.size() && length > 1) break;
    cells += bytes[start];
    at = start + 1;
  }
  return cells;
}

std::string DisplayCells(std::string_view line, bool whole, int left, int columns, bool* more_right) {
  if (whole) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  std::string cells;
  const int right = left + columns;
  int column = 0;
  // Bytes left over mean more to the right, and so does a tab cut by the edge: with 10 columns
  // from 0, a tab at column 8 runs to 16, past the right edge.
  std::size_t used = 0;
  for (; used < line.size() && column < right; ++used) {
    const char c = line[used];
    // Columns count from the start of the line, not from `left`, so tab stops stay put when the
    // view scrolls. With `left` 5, a tab over columns 3 to 7 shows as three blanks.
    const int width = c == '\t' ? kTabWidth - column % kTabWidth : 1;
    for (int i = 0; i < width; ++i, ++column) {
      if (column >= left && column < right) cells += c == '\t' ? ' ' : c;
    }
  }
  *more_right = used < line.size() || !whole || column > right;
  return cells;
}

void ViewerPage::Refresh() { text_.Refresh(); }

// Steps back `rows` - 1 lines from the last one; a text with fewer lines gives its first.
uint64_t ViewerPage::EndTop(int rows) {
  uint64_t start = text_.LastLineStart();
  for (int i = 1; i < rows; ++i) {
    const uint64_t previous = text_.PreviousLineStart(start);
    if (previous == TextSource::kNone) break;
    start = previous;
  }
  return start;
}

void ViewerPage::LinesDown(int count, int rows) {
  // Going no further than this keeps the last screen full. A top already beyond it, as a search
  // can leave it, stays where it is.
  const uint64_t last_top = EndTop(rows);
  for (int i = 0; i < count && top_ < last_top; ++i) {
    const uint64_t next = text_.NextLineStart(top_);
    if (next == TextSource::kNone) break;
    top_ = next;
    // 0 means that the number is unknown, and counting on from it would make up a wrong one.
    if (top_line_ != 0) ++top_line_;
  }
  Moved();
}

void ViewerPage::LinesUp(int count) {
  for (int i = 0; i < count; ++i) {
    const uint64_t previous = text_.PreviousLineStart(top_);
    if (previous == TextSource::kNone) {
      top_line_ = 1;
      break;
    }
    top_ = previous;
    if (top_line_ > 1) --top_line_;
  }
  Moved();
}

void ViewerPage::Home() {
  top_ = 0;
  top_line_ = 1;
  left_ = 0;
  Moved();
}

void ViewerPage::End(int rows) {
  top_ = EndTop(rows);
  top_line_ = top_ == 0 ? 1 : 0;
  Moved();
}

void ViewerPage::Left() { left_ = std::max(0, left_ - kSideStep); }

void ViewerPage::Right() {
  // The flag comes from the last Screen call, so before the first one nothing moves.
  if (more_right_) left_ += kSideStep;
}

bool ViewerPage::FindNext(std::string_view needle, int columns) {
  text_.Refresh();
  const uint64_t found = text_.Find(Cp866ToUtf8(needle), search_from_);
  if (found == TextSource::kNone) return false;
  top_ = text_.LineStartOf(found);
  top_line_ = top_ == 0 ? 1 : 0;
  // One byte on, so that the next search can find another match in the same line. Moved is not
  // called, as it would set the search back to the top line and find this match again.
  search_from_ = found + 1;
  // The match is brought into view when it lies to either side of it.
  const int column = ColumnOf(text_, top_, found);
  if (column < left_ || column + static_cast<int>(needle.size()) > left_ + columns) {
    // Puts the match about a quarter of the way in, on a multiple of the side step: column 105
    // with 80 columns gives 85, rounded down to 80.
    left_ = std::max(0, column - columns / 4) / kSideStep * kSideStep;
  }
  return true;
}

std::vector<std::string> ViewerPage::Screen(int rows, int columns) {
  std::vector<std::string> lines;
  more_right_ = false;
  shown_end_ = top_;
  if (text_.empty()) return lines;
  uint64_t start = top_;
  for (int row = 0; row < rows; ++row) {
    bool whole = false;
    // Reads enough for the widest characters, yet not the whole of a very long line: 80 columns
    // from 0 ask for at most 384 bytes.
    const std::string bytes = text_.LineBytes(
        start, static_cast<std::size_t>(left_ + columns) * kBytesPerColumn + kLookAhead, &whole);
    bool more = false;
    lines.push_back(DisplayCells(ViewedCells(bytes, whole), whole, left_, columns, &more));
    // One line that goes on is enough to let Right move the whole view.
    more_right_ = more_right_ || more;
    const uint64_t next = text_.NextLineStart(start);
    shown_end_ = next == TextSource::kNone ? text_.size() : next;
    if (next == TextSource::kNone) break;
    start = next;
  }
  return lines;
}

int ViewerPage::Percent() const {
  const uint64_t size = text_.size();
  // An empty text counts as fully shown, which also avoids dividing by zero.
  if (size == 0) return 100;
  return static_cast<int>(shown_end_ * 100 / size);
}

}  // namespace velqo::host
