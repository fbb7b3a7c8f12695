/*
 * Turns the text of an answers script into a queue of typed answers that are taken from the front.
 * Parse cuts the text into lines, skips blank and "#" lines and hands the rest to ParseLine, which
 * picks the form by the first word. A "set" line goes to ParseSet uncut, because its text must
 * keep its blanks. The first bad line stops the parse and is reported with its number.
 */
#include "answer_script.h"

#include "cp866_text.h"

namespace velqo::host {
namespace {

// White space between words; a line of it alone is skipped.
constexpr const char kSpace[] = " \t\v\f\r";

// Takes one to six decimal digits and no sign. Six digits stay below a million, so n cannot
// overflow, and a refused word leaves value untouched.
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
  std::vector<std::string> words;
  for (std::size_t from = line.find_first_not_of(kSpace); from != std::string::npos;) {
    const std::size_t end = line.find_first_of(kSpace, from);
    words.push_back(line.substr(from, end == std::string::npos ? std::string::npos : end - from));
    from = end == std::string::npos ? end : line.find_first_not_of(kSpace, end);
  }
  return words;
}

// "set I TEXT": TEXT is everything after the blank that follows I, every
// byte as given; only a zero byte, which would cut the text, is refused.
bool ParseSet(const std::string& line, std::size_t start, Answer* answer, std::string* why, std::size_t* lacking) {
  // Past "set ". In "set 3  hi" the index is "3" and the text " hi", as only one blank is the
  // separator; in "set 3" no blank follows and the text is empty. Two blanks after "set" give an
  // empty index, which is refused.
  const std::size_t number = start + 4;
  const std::size_t blank = line.find(' ', number);
  const std::string index = line.substr(number, blank == std::string::npos ? std::string::npos : blank - number);
  answer->kind = Answer::kSet;
  if (!ReadIndex(index, &answer->index)) {
    *why = "\"set\" needs an item number";
    return false;
  }
  const std::string given = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  if (given.find('\0') != std::string::npos) {
    *why = "a text cannot hold a zero byte";
    return false;
  }
  OutsideText text = Cp866FromOutside(given);
  answer->text = std::move(text.cp866);
  *lacking = text.lacking;
  return true;
}

// One line into an answer; false with `why` filled when it is none.
// `lacking` counts the characters of a set text that became "?".
bool ParseLine(const std::string& line, Answer* answer, std::string* why, std::size_t* lacking) {
  // Parse has skipped lines of white space alone, so start is a real position and words[0] exists.
  const std::size_t start = line.find_first_not_of(kSpace);
  if (line.compare(start, 4, "set ") == 0) return ParseSet(line, start, answer, why, lacking);
  const std::vector<std::string> words = Words(line);
  const std::string& verb = words[0];
  auto numbered = [&](Answer::Kind kind, std::size_t count) {
    answer->kind = kind;
    // count includes the verb. It is compared first, so words[1] is read only when it exists.
    if (words.size() != count || !ReadIndex(words[1], &answer->index)) {
      *why = "\"" + verb + "\" needs " + (count == 2 ? "one number" : "two numbers");
      return false;
    }
    return true;
  };
  if (verb == "menu") {
    answer->kind = Answer::kMenu;
    if (words.size() == 2 && words[1] == "esc") {
      // ReadIndex gives no negative number, so -1 can stand for "esc" alone.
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
  // Reached when something other than a blank follows the verb, such as a tab.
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

std::string Answer::Describe() const {
  const std::string number = std::to_string(index);
  switch (kind) {
    case kMenu: return index < 0 ? "menu esc" : "menu " + number;
    case kSet: return "set " + number;
    case kCheck: return "check " + number + " " + std::to_string(value);
    case kRadio: return "radio " + number;
    case kPress: return "press " + number;
    case kEsc: return "esc";
    case kButton: return "button " + number;
  }
  return "?";
}

// On success error is left as it was; on failure the script returned holds the answers before the
// bad line.
AnswerScript AnswerScript::Parse(const std::string& content, std::optional<ScriptError>* error,
                                 const NoteSink& notes) {
  AnswerScript script;
  std::size_t from = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // The count also rises on skipped lines, so number is the line's place in the whole script.
  for (int number = 1; from < content.size(); ++number) {
    const std::size_t newline = content.find('\n', from);
    const std::size_t end = newline == std::string::npos ? content.size() : newline;
    std::string line = content.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string::npos || line[first] == '#') continue;
    Answer answer{};
    answer.line = number;
    std::string why;
    std::size_t lacking = 0;
    if (!ParseLine(line, &answer, &why, &lacking)) {
      *error = ScriptError{number, why};
      return script;
    }
    if (lacking > 0 && notes) notes(LackingNote("answers line " + std::to_string(number), lacking));
    script.answers_.push_back(std::move(answer));
  }
  return script;
}

// Needs a script that is not empty: front and pop_front on an empty deque are undefined.
Answer AnswerScript::Take() {
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace velqo::host
