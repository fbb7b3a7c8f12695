/*
 * Holds the host's screen phrases in two languages and puts together the lines made from them. One
 * flag, set by SpeakRussian, decides the language at the moment a text is asked for, so a string
 * composed earlier keeps the language it was made in.
 */
#include "terminal/host_words.h"

#include <array>

namespace velqo::host::term {
namespace {

// A row missing at the end of kWords would leave both pointers null, and Say makes strings from
// them, so Word and the table must grow together.
struct Both {
  const char* english;
  const char* russian;
};

// In the order of Word.
constexpr std::array<Both, static_cast<std::size_t>(Word::kCount)> kWords{{
    {"Tab: next", "Tab: дальше"},
    {"Enter: next", "Enter: дальше"},
    {"Enter: press", "Enter: нажать"},
    {"Space: mark", "Space: отметить"},
    {"Esc: cancel", "Esc: отмена"},
    {"F1: help", "F1: справка"},
    {"Ctrl-Down F4: history", "Ctrl-Down F4: история"},
    {"Enter: choose", "Enter: выбрать"},
    {"Esc F10: close", "Esc F10: закрыть"},
    {"Enter: take", "Enter: взять"},
    {"Esc: back", "Esc: назад"},
    {"Arrows PgUp PgDn Home End: move  F7 /: find  n: next  q Esc F10: close",
     "Стрелки PgUp PgDn Home End: листать  F7 /: поиск  n: дальше  q Esc F10: выход"},
    {"Find: ", "Найти: "},
    {"   Enter: find   Esc: cancel", "   Enter: найти   Esc: отмена"},
    {"Not found: ", "Не найдено: "},
    {"Line ", "Строка "},
    {"Col ", "Столбец "},
    {"Help: ", "Справка: "},
    {"PgUp PgDn: move  Tab: link  Enter: follow  BkSp: back  Esc F10: close",
     "PgUp PgDn: листать  Tab: ссылка  Enter: перейти  BkSp: назад  Esc: выход"},
    {"%s cannot be typed here: code page 866 has no such character",
     "%s здесь не набрать: в кодовой странице 866 нет такого знака"},
    {"The password did not take that character: code page 866 lacks it",
     "Пароль не принял этот знак: его нет в кодовой странице 866"},
}};

bool g_russian = false;

}  // namespace

void SpeakRussian(bool russian) { g_russian = russian; }

// Both languages are turned into strings once, on the first call. The reference returned therefore
// stays valid after the language is switched, though it keeps naming the old text. The word must
// be below kCount, as the index is not checked.
const std::string& Say(Word word) {
  static const auto texts = [] {
    std::array<std::array<std::string, 2>, kWords.size()> all;
    for (std::size_t i = 0; i < kWords.size(); ++i) all[i] = {kWords[i].english, kWords[i].russian};
    return all;
  }();
  return texts[static_cast<std::size_t>(word)][g_russian ? 1 : 0];
}

std::string Say(Word word, const std::string& value) {
  std::string text = Say(word);
  // Only the first "%s" is replaced, and the value is put in as plain text, so a percent sign
  // inside it has no effect.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

namespace {

// "1 page accepted", "2 pages accepted"; Russian counts have three forms
// (1 and 21, 2 to 4 and 22 to 24, the rest), and so does the word after them.
std::string Counted(int count, bool accepted) {
  const std::string n = std::to_string(count);
  if (!g_russian) return n + (count == 1 ? " page " : " pages ") + (accepted ? "accepted" : "sent");
  const int last = count % 10, tens = count % 100 / 10;
  // The tens digit is tested first because 11 to 14 take the last form whatever their last digit.
  // So 21 gives form 0, 22 gives form 1, and 11, 25 and 112 give form 2.
  const int form = tens == 1 ? 2 : last == 1 ? 0 : last >= 2 && last <= 4 ? 1 : 2;
  static const char* const kPages[] = {" страница ", " страницы ", " страниц "};
  static const char* const kAccepted[] = {"принята", "приняты", "принято"};
  static const char* const kSent[] = {"отправлена", "отправлены", "отправлено"};
  return n + kPages[form] + (accepted ? kAccepted : kSent)[form];
}

}  // namespace

std::string PagesDelivered(int accepted, int sent) {
  std::string line;
  if (accepted > 0) line = Counted(accepted, true);
  // The comma appears only between two parts: 2 accepted and 1 sent read "2 pages accepted, 1 page
  // sent".
  if (sent > 0) line += (line.empty() ? "" : ", ") + Counted(sent, false);
  return line;
}

std::string KeyBar(std::initializer_list<Word> words) {
  std::string bar;
  for (Word word : words) bar += (bar.empty() ? "" : "  ") + Say(word);
  return bar;
}

}  // namespace velqo::host::term
