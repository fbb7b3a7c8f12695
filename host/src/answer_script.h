// The script of `--answers`: one answer a line, used in order as the
// plugin's calls come.
//
//   menu N | menu esc     the next menu returns N or -1
//   set I TEXT            item I of the next dialog gets TEXT, kept as written
//   check I 0 | check I 1 check box I of the next dialog off or on
//   radio I               radio button I on, the rest of its group off
//   press I | esc         the dialog closes with button I, or as by Esc
//   button N              the next box with buttons returns N
//
// Lines end at a line feed; one carriage return just before it belongs to
// the line end. Words are parted by white space. A line of white space alone
// and a line whose first character other than white space is "#" are
// skipped. A byte order mark at the start of the script is dropped.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "error_output.h"

namespace velqo::host {

struct Answer {
  enum Kind { kMenu, kSet, kCheck, kRadio, kPress, kEsc, kButton };
  Kind kind;
  int line = 0;      // in the script, from 1
  int index = -1;    // menu choice, item or button; -1 for "menu esc"
  int value = 0;     // check: 0 or 1
  std::string text;  // set: CP866

  // The answer as messages quote it: its verb and numbers, never the text
  // of a "set", which may be a password.
  std::string Describe() const;
};

struct ScriptError {
  int line;
  std::string message;
};

class AnswerScript {
 public:
  // Reads the whole script; the first line that is no answer is an error.
  // A set text is taken as every outside text is (see Cp866FromOutside);
  // `notes` hears of characters that became "?".
  static AnswerScript Parse(const std::string& content, std::optional<ScriptError>* error,
                            const NoteSink& notes = {});

  bool Empty() const { return answers_.empty(); }
  const Answer& Next() const { return answers_.front(); }
  Answer Take();
  std::size_t Left() const { return answers_.size(); }

 private:
  std::deque<Answer> answers_;
};

}  // namespace velqo::host
