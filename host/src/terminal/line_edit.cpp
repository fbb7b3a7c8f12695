/*
 * Holds an edit's bytes together with a cursor and a scroll position. The editing methods keep the
 * cursor between 0 and the text's length, but leave the scroll position alone; FirstShown brings
 * it up to date when asked for a field's width.
 */
#include "terminal/line_edit.h"

namespace velqo::host {

LineEdit::LineEdit(std::string text) { Set(std::move(text)); }

bool LineEdit::Insert(char byte) {
  if (text_.size() >= kCapacity) return false;
  text_.insert(cursor_++, 1, byte);
  return true;
}

void LineEdit::Backspace() {
  if (cursor_ == 0) return;
  text_.erase(--cursor_, 1);
}

void LineEdit::Delete() {
  if (cursor_ < text_.size()) text_.erase(cursor_, 1);
}

void LineEdit::Left() {
  if (cursor_ > 0) --cursor_;
}

void LineEdit::Right() {
  if (cursor_ < text_.size()) ++cursor_;
}

void LineEdit::Home() { cursor_ = 0; }

void LineEdit::End() { cursor_ = text_.size(); }

void LineEdit::Set(std::string text) {
  if (text.size() > kCapacity) text.resize(kCapacity);
  text_ = std::move(text);
  cursor_ = text_.size();
  first_shown_ = 0;
}

std::size_t LineEdit::FirstShown(std::size_t width) {
  if (width == 0) width = 1;
  if (cursor_ < first_shown_) first_shown_ = cursor_;
  if (cursor_ >= first_shown_ + width) first_shown_ = cursor_ - width + 1;
  // No empty cells past the end while text is hidden on the left.
  if (first_shown_ > 0 && text_.size() - first_shown_ < width - 1) {
    // With the cursor at the end of 8 characters, width 5 and first_shown_ 6, this moves the start
    // back to 4.
    first_shown_ = text_.size() + 1 > width ? text_.size() + 1 - width : 0;
  }
  return first_shown_;
}

}  // namespace velqo::host
