// The text of one dialog edit while the user types in it: CP866 bytes, one a
// character, at most kCapacity of them, and the part that its field shows.
#pragma once

#include <cstddef>
#include <string>

namespace velqo::host {

class LineEdit {
 public:
  // What a dialog item's Data holds, less its terminating zero.
  static constexpr std::size_t kCapacity = 511;

  explicit LineEdit(std::string text = {});

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }

  // Inserts one character at the cursor; false when the edit is full.
  bool Insert(char byte);
  void Backspace();
  void Delete();
  void Left();
  void Right();
  void Home();
  void End();
  // Replaces the whole text (cut to the capacity), the cursor at its end.
  void Set(std::string text);

  // The first character shown in a field `width` columns wide: the field
  // scrolls only as far as it must to show the cursor, and the cell after
  // the last character counts as the cursor's place at the end.
  std::size_t FirstShown(std::size_t width);

 private:
  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t first_shown_ = 0;
};

}  // namespace velqo::host
