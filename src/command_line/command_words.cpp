/*
 * Splits a command text into words in a single pass, and quotes one word for the way back. The
 * open quote character decides how each next character is read, and a separate flag tells an empty
 * quoted word from no word at all.
 */
#include "command_line/command_words.h"

namespace velqo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

CommandWords SplitCommandWords(std::string_view text) {
  CommandWords result;
  std::string word;
  bool in_word = false;  // a quoted empty word is a word too
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (quote == '"' && c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        // Steps over the backslash and takes the next character at once, so an escaped quote does
        // not end the piece: "a\"b" gives a"b.
        word += text[++i];
      } else {
        word += IsLineBreak(c) ? ' ' : c;
      }
      continue;
    }
    if (IsBlank(c)) {
      if (in_word) result.words.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is emptied before the next word is
      // built.
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'' || c == '"') {
      quote = c;
    } else {
      word += c;
    }
  }
  // The word still being built is left out of the result.
  if (quote != 0) {
    result.unclosed_quote = true;
    return result;
  }
  if (in_word) result.words.push_back(std::move(word));
  return result;
}

std::string QuotedWord(std::string_view word) {
  bool plain = !word.empty();
  bool has_single = false;
  for (char c : word) {
    if (IsBlank(c) || c == '"' || c == '\'') plain = false;
    if (c == '\'') has_single = true;
  }
  if (plain) return std::string(word);
  if (!has_single) return "'" + std::string(word) + "'";
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace velqo
