// The options of a one-line send: a table per route, one row per option,
// that fills the same fields struct as the route's dialog. Pure: no host
// calls, so it is table-tested and fuzzed.
//
//   --name VALUE, --name=VALUE   a value; -x VALUE or -xVALUE for a short form
//   --name                       a switch, which takes no value
//   --                           ends the options
//   -h, --help                   the usage of the route
//
// The options end at the first word that is not one (or after "--"); that
// word and all after it are the message, joined by single blanks, so a
// message may hold words that start with "-". A message of the one word "-"
// (before any "--") stands for the editor's text. The word after an option
// that takes a value is its value whatever it is, unless it is itself an
// option of the table ("--", a name, a short form, "--name=..."): that is a
// missing value, and "--subject=-p" is how such a text is given. An option
// given twice, or two that set the same field ("--pulse" and "--tone"), are
// refused: the command line would not say which one was meant.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/code_page.h"
#include "text/whole_number.h"

namespace velqo {

enum class OptionKind {
  kText,        // a text, as given
  kNumber,      // a whole number, as a form reads one, into an int
  kNumberText,  // a whole number kept as its text, as the form's field holds it
  kOn,          // a switch that sets its bool
  kOff,         // a switch that clears its bool
  kChoice,      // one of the row's words
};

// A word of a choice and what it sets: the int itself, or, for a code page,
// the TCodePage (a negative value: no conversion).
struct OptionChoice {
  const char* word;
  int value;
};

// The words of --code-page, which name the code page radio buttons of the forms.
inline constexpr OptionChoice kCodePageChoices[] = {{"1251", CP1251}, {"koi8", KOI8R}, {"iso", ISO8859}, {"none", -1}};

template <typename Fields>
using OptionMember =
    std::variant<std::string Fields::*, int Fields::*, bool Fields::*, std::optional<TCodePage> Fields::*>;

// The numbers that a kNumber option takes, both ends included.
struct NumberRange {
  int32_t lowest;
  int32_t highest;
};

template <typename Fields>
struct OptionRow {
  const char* name;        // "--to"
  char short_name;         // 'p'; 0 when it has none
  OptionMember<Fields> member;
  OptionKind kind;
  const char* value_name;  // "IDS" in the usage; null for a switch
  int help;                // the MsgId of what the usage says of it
  std::span<const OptionChoice> choices = {};  // kChoice
  // The settings value that keeps what the last send of the route used,
  // which stands in for the option when it is not given; null for none.
  const char* remembered = nullptr;
  // kNumber: the numbers it takes; any other is refused. None: any whole number.
  std::optional<NumberRange> range = std::nullopt;
};

enum class OptionError {
  kUnclosedQuote,  // a quote is never closed
  kUnknown,        // no such option
  kNoValue,        // the option needs a value and none follows
  kValueGiven,     // a switch was given "=value"
  kNotANumber,     // the value is no whole number
  kNotAChoice,     // the value is none of the option's words
  kTwice,          // given twice, or with another that sets the same field
  kTooLong,        // longer than a field of the form holds
  kOutOfRange,     // a number outside the option's range
};

struct OptionProblem {
  OptionError error;
  std::string option;  // as written; "" for the message or a quote
  std::string value;   // the value that was refused, when there is one
  std::optional<NumberRange> range = std::nullopt;  // kOutOfRange: what it takes
};

template <typename Fields>
struct ParsedOptions {
  Fields fields;
  std::vector<bool> given;  // one per row
  std::string message;      // the words after the options, joined by blanks
  bool editor_text = false;  // the message is "-": the editor's text
  bool help = false;
  std::optional<OptionProblem> problem;  // when set, nothing else is to be used
};

// Case-insensitive for Latin letters, as the verbs are.
bool SameOptionWord(std::string_view a, std::string_view b);

template <typename Fields>
class OptionParser {
 public:
  // `max_text`: the most characters a text (or the message) may hold.
  OptionParser(const std::vector<OptionRow<Fields>>& rows, std::size_t max_text) : rows_(rows), max_text_(max_text) {}

  ParsedOptions<Fields> Parse(const std::vector<std::string>& words, Fields fresh) const {
    ParsedOptions<Fields> parsed{std::move(fresh), std::vector<bool>(rows_.size(), false), "", false, false, {}};
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word == "--") {
        ++i;
        break;
      }
      if (word.size() < 2 || word[0] != '-') break;  // the message starts, "-" included
      if (word == "--help" || word == "-h") {
        parsed.help = true;
        return parsed;
      }
      Match match = Find(word);
      if (match.row < 0) return Refused(std::move(parsed), OptionError::kUnknown, Written(word), "");
      const OptionRow<Fields>& row = rows_[static_cast<std::size_t>(match.row)];
      std::optional<std::string> value = std::move(match.value);
      if (TakesValue(row) && !value) {
        if (i + 1 >= words.size() || IsOption(words[i + 1])) {
          return Refused(std::move(parsed), OptionError::kNoValue, match.written, "");
        }
        value = words[++i];
      }
      if (!TakesValue(row) && value) return Refused(std::move(parsed), OptionError::kValueGiven, match.written, *value);
      for (std::size_t other = 0; other < rows_.size(); ++other) {
        if (parsed.given[other] && rows_[other].member == row.member) {
          return Refused(std::move(parsed), OptionError::kTwice, match.written, "");
        }
      }
      if (const std::optional<OptionError> error = Set(row, value.value_or(""), &parsed.fields)) {
        parsed = Refused(std::move(parsed), *error, match.written, value.value_or(""));
        if (*error == OptionError::kOutOfRange) parsed.problem->range = row.range;
        return parsed;
      }
      parsed.given[static_cast<std::size_t>(match.row)] = true;
    }
    const bool after_end = i > 0 && words[i - 1] == "--";
    for (std::size_t first = i; i < words.size(); ++i) parsed.message += (i > first ? " " : "") + words[i];
    if (parsed.message.size() > max_text_) return Refused(std::move(parsed), OptionError::kTooLong, "", "");
    if (parsed.message == "-" && !after_end) {
      parsed.editor_text = true;
      parsed.message.clear();
    }
    return parsed;
  }

 private:
  struct Match {
    int row = -1;
    std::string written;  // the option as written, without its value
    std::optional<std::string> value;
  };

  static bool TakesValue(const OptionRow<Fields>& row) {
    return row.kind != OptionKind::kOn && row.kind != OptionKind::kOff;
  }

  static std::string Written(const std::string& word) { return word.substr(0, word.find('=')); }

  Match Find(const std::string& word) const {
    Match match;
    if (word.rfind("--", 0) == 0) {
      const std::size_t equals = word.find('=');
      match.written = word.substr(0, equals);
      if (equals != std::string::npos) match.value = word.substr(equals + 1);
      for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (match.written == rows_[r].name) match.row = static_cast<int>(r);
      }
      return match;
    }
    match.written = word.substr(0, 2);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (rows_[r].short_name == 0 || word[1] != rows_[r].short_name) continue;
      // A short form takes its value attached or as the next word; a switch
      // takes nothing after it.
      if (word.size() > 2) {
        if (!TakesValue(rows_[r])) continue;
        match.value = word.substr(2);
      }
      match.row = static_cast<int>(r);
    }
    return match;
  }

  // True for a word that names an option of the table, so that it is not
  // taken as the value of the option before it.
  bool IsOption(const std::string& word) const {
    if (word == "--" || word == "--help" || word == "-h") return true;
    const std::string written = word.rfind("--", 0) == 0 ? Written(word) : word;
    for (const OptionRow<Fields>& row : rows_) {
      if (written == row.name) return true;
      if (row.short_name != 0 && word.size() == 2 && word[0] == '-' && word[1] == row.short_name) return true;
    }
    return false;
  }

  std::optional<OptionError> Set(const OptionRow<Fields>& row, const std::string& value, Fields* fields) const {
    switch (row.kind) {
      case OptionKind::kOn:
      case OptionKind::kOff:
        fields->*std::get<bool Fields::*>(row.member) = row.kind == OptionKind::kOn;
        return std::nullopt;
      case OptionKind::kText:
      case OptionKind::kNumberText:
        if (value.size() > max_text_) return OptionError::kTooLong;
        if (row.kind == OptionKind::kNumberText && !ReadWholeNumber(value)) return OptionError::kNotANumber;
        fields->*std::get<std::string Fields::*>(row.member) = value;
        return std::nullopt;
      case OptionKind::kNumber: {
        const std::optional<int32_t> number = ReadWholeNumber(value);
        if (!number) return OptionError::kNotANumber;
        if (row.range && (*number < row.range->lowest || *number > row.range->highest)) {
          return OptionError::kOutOfRange;
        }
        fields->*std::get<int Fields::*>(row.member) = *number;
        return std::nullopt;
      }
      case OptionKind::kChoice:
        for (const OptionChoice& choice : row.choices) {
          if (!SameOptionWord(value, choice.word)) continue;
          if (auto* code_page = std::get_if<std::optional<TCodePage> Fields::*>(&row.member)) {
            fields->**code_page =
                choice.value < 0 ? std::nullopt : std::optional<TCodePage>(static_cast<TCodePage>(choice.value));
          } else {
            fields->*std::get<int Fields::*>(row.member) = choice.value;
          }
          return std::nullopt;
        }
        return OptionError::kNotAChoice;
    }
    return OptionError::kUnknown;
  }

  static ParsedOptions<Fields> Refused(ParsedOptions<Fields> parsed, OptionError error, std::string option,
                                       std::string value) {
    parsed.problem = OptionProblem{error, std::move(option), std::move(value)};
    return parsed;
  }

  const std::vector<OptionRow<Fields>>& rows_;
  std::size_t max_text_;
};

}  // namespace velqo
