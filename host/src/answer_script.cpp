/*
 * Turns the text of an answers script into a queue of checked answers. Parse walks the lines and
 * hands those that are neither blank nor comments to ParseLine, which fills an Answer or gives a
 * reason for refusing. The first refusal ends the reading, so the error has to be looked at before
 * the answers are used. Take then removes them from the front, in script order.
 */
#include "answer_script.h"

#include <sstream>

#include "cp866_text.h"

namespace velqo::host {
namespace {

// Digits only, so a sign is refused and no number can turn into the -1 of "menu esc". Six digits
// at most keep n at 999999 or below, so it cannot overflow. On failure *value is left alone.
bool ReadIndex(const std::string& word, int* value) {
  if (word.empty() || word.size() > 6) return false;
  int n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *value = n;
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// One line into an answer; false with `why` filled when it is none.
bool ParseLine(const std::string& line, Answer* answer, std::string* why) {
  // "set I TEXT": TEXT is everything after the blank that follows I.
  const std::size_t start = line.find_first_not_of(" \t");
  // "set" is split by hand because cutting the line into words would lose the blanks inside TEXT.
  // In "set 3  ok" the index is "3" and the text is " ok", with its leading blank kept.
  if (line.compare(start, 4, "set ") == 0) {
    const std::size_t number = start + 4;
    const std::size_t blank = line.find(' ', number);
    const std::string index = line.substr(number, blank == std::string::npos ? std::string::npos : blank - number);
    answer->kind = Answer::kSet;
    if (!ReadIndex(index, &answer->index)) {
      *why = "\"set\" needs an item number";
      return false;
    }
    const std::string utf8 = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    std::optional<std::string> text = Utf8ToCp866(utf8);
    if (!text) {
      *why = "the text is not UTF-8, or holds a character that code page 866 lacks";
      return false;
    }
    answer->text = *text;
    return true;
  }
  const std::vector<std::string> words = Words(line);
  const std::string& verb = words[0];
  auto numbered = [&](Answer::Kind kind, std::size_t count) {
    answer->kind = kind;
    // The count is tested first, so words[1] is read only when it exists.
    if (words.size() != count || !ReadIndex(words[1], &answer->index)) {
      *why = "\"" + verb + "\" needs " + (count == 2 ? "one number" : "two numbers");
      return false;
    }
    return true;
  };
  if (verb == "menu") {
    answer->kind = Answer::kMenu;
    if (words.size() == 2 && words[1] == "esc") {
      answer->index = -1;
      return true;
    }
    return numbered(Answer::kMenu, 2);
  }
  if (verb == "check") {
    if (!numbered(Answer::kCheck, 3)) return false;
    if (words[2] != "0" && words[2] != "1") {
      *why = "\"check\" sets a check box to 0 or 1";
      return false;
    }
    answer->value = words[2] == "1";
    return true;
  }
  // "set " with a blank was dealt with above, so this sees forms such as "set", a tab and 3.
  if (verb == "set") return numbered(Answer::kSet, 2);  // "set I" alone: the empty text
  if (verb == "radio") return numbered(Answer::kRadio, 2);
  if (verb == "press") return numbered(Answer::kPress, 2);
  if (verb == "button") return numbered(Answer::kButton, 2);
  if (verb == "esc" && words.size() == 1) {
    answer->kind = Answer::kEsc;
    return true;
  }
  *why = "this is no answer (menu, set, check, radio, press, esc, button)";
  return false;
}

}  // namespace

// *error is written only on failure, so it should come in empty. On failure the returned script
// still holds the answers read before the bad line.
AnswerScript AnswerScript::Parse(const std::string& content, std::optional<ScriptError>* error) {
  AnswerScript script;
  std::istringstream in(content);
  std::string line;
  // The number goes up in the loop header, so skipped lines count too and messages give the true
  // place in the script.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    Answer answer{};
    answer.line = number;
    answer.source = line;
    std::string why;
    if (!ParseLine(line, &answer, &why)) {
      *error = ScriptError{number, why};
      return script;
    }
    script.answers_.push_back(std::move(answer));
  }
  return script;
}

// There must be an answer left: front() and pop_front() on an empty deque are undefined, so
// Empty() is asked first.
Answer AnswerScript::Take() {
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace velqo::host
