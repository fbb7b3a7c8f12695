// The script of `--answers`: one answer a line, used in order as the
// plugin's calls come.
//
//   menu N | menu esc     the next menu returns N or -1
//   set I TEXT            item I of the next dialog gets TEXT (UTF-8, kept as written)
//   check I 0 | check I 1 check box I of the next dialog off or on
//   radio I               radio button I on, the rest of its group off
//   press I | esc         the dialog closes with button I, or as by Esc
//   button N              the next box with buttons returns N
//
// Blank lines and lines whose first character other than a blank is "#" are
// skipped; one carriage return before a line's end belongs to the line end.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

struct Answer {
  enum Kind { kMenu, kSet, kCheck, kRadio, kPress, kEsc, kButton };
  Kind kind;
  int line = 0;        // in the script, from 1
  int index = -1;      // menu choice, item or button; -1 for "menu esc"
  int value = 0;       // check: 0 or 1
  std::string text;    // set: CP866
  std::string source;  // the line as written, for messages
};

struct ScriptError {
  int line;
  std::string message;
};

class AnswerScript {
 public:
  // Reads the whole script; the first line that is no answer is an error.
  static AnswerScript Parse(const std::string& content, std::optional<ScriptError>* error);

  bool Empty() const { return answers_.empty(); }
  const Answer& Next() const { return answers_.front(); }
  Answer Take();
  std::size_t Left() const { return answers_.size(); }

 private:
  std::deque<Answer> answers_;
};

}  // namespace velqo::host
