// The words of a one-line command ("snpp -p 1001 'Disk full'"), split as a
// shell splits them, and the quoting that gives a word back unchanged. Pure.
//
// Blanks and tabs separate words; a CR or LF counts as a blank, inside quotes
// too, so no line break reaches a field. Single quotes keep everything up to
// the next single quote as it stands. Double quotes do the same, except that
// a backslash before a double quote or a backslash stands for that character
// alone; any other backslash is kept. Outside quotes a backslash is an
// ordinary character, so Windows paths need no doubling. Quoted pieces and
// plain ones next to each other make one word ('a'"b"c is abc); '' or "" is
// an empty word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velqo {

struct CommandWords {
  std::vector<std::string> words;
  bool unclosed_quote = false;  // a quote opened and never closed: the words are not to be used
};

CommandWords SplitCommandWords(std::string_view text);

// The word as SplitCommandWords reads it back: as it stands when it holds no
// blank, tab, line break or quote and is not empty; otherwise quoted.
std::string QuotedWord(std::string_view word);

}  // namespace velqo
