// The host's own words on the screen (UTF-8), in English or Russian as the
// plugin's texts are: key bars, titles, prompts and notices.
#pragma once

#include <initializer_list>
#include <string>

namespace velqo::host::term {

enum class Word {
  kTab,
  kEnterNext,
  kEnterPress,
  kSpaceMark,
  kEscCancel,
  kF1Help,
  kHistory,
  kEnterChoose,
  kEscClose,
  kEnterTake,
  kEscBack,
  kViewerKeys,
  kFind,       // the prompt before the text
  kFindKeys,   // after the text
  kNotFound,   // before the text
  kLine,
  kColumn,
  kHelpTitle,  // before the topic's name
  kHelpKeys,
  kNoSuchCharacter,     // %s: the character
  kNotInPassword,
  kCount
};

// Russian from now on, or English.
void SpeakRussian(bool russian);

const std::string& Say(Word word);
// The word with its "%s" replaced by `value`.
std::string Say(Word word, const std::string& value);
// What the bottom line says after a send whose every page got through:
// "2 pages accepted", "1 page sent" (DTMF), or both; "" for no page.
std::string PagesDelivered(int accepted, int sent);

// Key hints in a row, as the key bar shows them.
std::string KeyBar(std::initializer_list<Word> words);

}  // namespace velqo::host::term
