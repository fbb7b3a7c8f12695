// A send in one line ("snpp -p 1001 Disk full"): the route's option table
// fills the fields struct that its dialog fills, and the form's own checks
// and send take it from there. A field not given is as in a fresh form with
// its check boxes off, except the few a page cannot go without, which the
// last send of the route used.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line/command_options.h"
#include "command_line/command_usage.h"
#include "command_line/command_words.h"
#include "conversation/conversation.h"
#include "host_interface/msg_ids.h"
#include "host_interface/outbox_place.h"
#include "results/send_results.h"
#include "settings/settings.h"

namespace velqo {

// Why a one-line send is refused: the error line, naming the option, and a
// line under it that names the value when the error line cannot hold it.
struct CommandRefusal {
  std::string error;
  std::string detail;
};

// How a route takes a one-line send.
template <typename Fields>
struct CommandRoute {
  const char* verb;
  const std::vector<OptionRow<Fields>>& options;
  Fields fresh;                  // a fresh form's fields, its check boxes off
  std::string Fields::*message;  // where the message goes
  std::vector<int> notes;        // the lines under the options in the usage
  // Readies what the form would have read before its dialog (the settings);
  // false when the send cannot go (it has said why).
  bool (*prepare)(Fields* fields);
  RunOutput (*send)(Fields fields);  // the form's checks and send
  // Refuses a value that the options took and no page can be made of, before
  // anything is read or sent; nothing when all is well. It may put a value
  // in its lasting form.
  std::optional<CommandRefusal> (*check)(Fields* fields) = nullptr;
};

// The rows of a route's table, in the order of its usage.
template <typename Fields>
std::vector<OptionRow<Fields>> JoinRows(std::initializer_list<std::vector<OptionRow<Fields>>> parts) {
  std::vector<OptionRow<Fields>> rows;
  for (const std::vector<OptionRow<Fields>>& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// How the message is cut, for the forms that cut it, over fields of the same
// name.
template <typename Fields>
std::vector<OptionRow<Fields>> CutRows() {
  return {
      {"--cut", 0, &Fields::part_length, OptionKind::kNumberText, "N", MOptCut},
      {"--last-first", 0, &Fields::reverse, OptionKind::kOn, nullptr, MOptLastFirst},
  };
}

// The rows that the network forms share, each over a field of the same
// name: how long a step waits and how the message is cut ...
template <typename Fields>
std::vector<OptionRow<Fields>> PartRows() {
  return JoinRows<Fields>({
      {{"--timeout", 0, &Fields::timeout, OptionKind::kNumber, "MS", MOptTimeout}},
      CutRows<Fields>(),
  });
}

// The reply wait that the line routes (SNPP, SMTP) take in one line: no
// form has a field for it.
template <typename Fields>
std::vector<OptionRow<Fields>> WaitRows() {
  return {{"--wait", 0, &Fields::wait_seconds, OptionKind::kNumber, "SECONDS", MOptWait, {}, nullptr,
           NumberRange{1, kLongestReplyWaitSeconds}}};
}

// The port of a line server.
inline constexpr NumberRange kPortRange{kLowestPort, kHighestPort};

// ... how a network form goes out (the WCTP form's too) ...
template <typename Fields>
std::vector<OptionRow<Fields>> LinkRows() {
  return {
      {"--dial-up", 0, &Fields::dial_up, OptionKind::kOn, nullptr, MOptDialUp},
      {"--ping", 0, &Fields::ping, OptionKind::kOn, nullptr, MOptPing},
  };
}

// ... and what goes around the message and how it goes out.
template <typename Fields>
std::vector<OptionRow<Fields>> TextAndLinkRows() {
  return JoinRows<Fields>({
      {
          {"--preamble", 0, &Fields::preamble, OptionKind::kText, "TEXT", MOptPreamble},
          {"--sign", 0, &Fields::sign, OptionKind::kText, "TEXT", MOptSign},
          {"--code-page", 0, &Fields::code_page, OptionKind::kChoice, "1251|koi8|iso|none", MOptCodePage,
           kCodePageChoices},
      },
      LinkRows<Fields>(),
  });
}

// The rows that the two modem forms share, each over a field of the same
// name: the pager ids, the call and the modem. The COM port and the phone
// number stand in for themselves from the last send of the route, kept
// under `last_com` and `last_phone`; `timeout_help` says what its timeout is.
template <typename Fields>
std::vector<OptionRow<Fields>> ModemRows(const char* last_phone, const char* last_com, int timeout_help) {
  return {
      {"--to", 'p', &Fields::pager_ids, OptionKind::kText, "IDS", MOptTo},
      {"--phone", 0, &Fields::phone, OptionKind::kText, "NUMBER", MOptPhone, {}, last_phone},
      {"--com", 0, &Fields::com_port, OptionKind::kNumberText, "N", MOptCom, {}, last_com},
      {"--timeout", 0, &Fields::timeout, OptionKind::kNumberText, "MS", timeout_help},
      {"--pulse", 0, &Fields::pulse, OptionKind::kOn, nullptr, MOptPulse},
      {"--tone", 0, &Fields::pulse, OptionKind::kOff, nullptr, MOptTone},
      {"--init", 0, &Fields::init, OptionKind::kText, "TEXT", MOptInit},
  };
}

// The most characters of a text given on the command line: what a form's edit holds.
std::size_t CommandTextCapacity();

// The usage of a route: its synopsis, its options, its notes.
std::vector<std::string> CommandUsage(const char* verb, const std::vector<UsageCell>& cells,
                                      const std::vector<int>& notes);

// The error box of `problem` above `usage`, and its log line; nothing is sent.
RunOutput RefuseCommand(const OptionProblem& problem, const std::vector<std::string>& usage);
// The error box of `text` (one line, cut to fit) above `usage`, with
// `detail` (likewise) between them when there is one, and its log line;
// nothing is sent.
RunOutput RefuseWithUsage(const std::string& text, const std::vector<std::string>& usage,
                          const std::string& detail = {});
// The usage in a plain box, and for the standard output of a host that has one.
RunOutput CommandHelp(const std::vector<std::string>& usage);

// The editor's text as the form would take it, cut to what the message field holds.
std::string EditorMessage();

// Reads the stored password `value` into `text`; none stored, none sent. One
// that cannot be read stops the send, with `unreadable` reported: the far
// end would refuse the pages.
bool ReadStoredPassword(const char* value, int unreadable, std::string* text);

template <typename Fields>
std::vector<UsageCell> OptionCells(const std::vector<OptionRow<Fields>>& rows) {
  std::vector<UsageCell> cells;
  for (const OptionRow<Fields>& row : rows) {
    std::string names = row.short_name != 0 ? std::string("-") + row.short_name + ", " : std::string();
    names += row.name;
    if (row.value_name != nullptr) names += std::string(" ") + row.value_name;
    cells.push_back({names, LocalText(row.help)});
  }
  return cells;
}

template <typename Fields>
std::vector<std::string> CommandUsage(const CommandRoute<Fields>& route) {
  return CommandUsage(route.verb, OptionCells(route.options), route.notes);
}

// Keeps what a send of the route used in the fields that stand in for their
// options next time. A value that cannot be kept is not reported: it is only
// a default for later. A send that only keeps its pages (for a gateway,
// whose rules name their values) keeps nothing of them.
template <typename Fields>
void RememberLastUsed(const std::vector<OptionRow<Fields>>& rows, const Fields& fields) {
  if (KeepingOnly()) return;
  for (const OptionRow<Fields>& row : rows) {
    if (row.remembered == nullptr) continue;
    const std::string& value = fields.*std::get<std::string Fields::*>(row.member);
    // A value written anew is synced to the disk: a send from cron, whose
    // server is the one it used last time, writes nothing.
    if (LoadSetting(row.remembered) != value) SaveSetting(row.remembered, value);
  }
}

// The error line for a list of pager ids that holds no id at all, only
// blanks and commas: no page could go to it. Nothing for any other list (an
// empty one is the form's to refuse).
std::optional<CommandRefusal> IdsWithoutAnId(const std::string& option, const std::string& ids);

// The refusal of a file named by `option` that cannot be read (the file's
// name under the error); nothing when it can, and `path` is then made full,
// so that it names the same file from any folder (the outbox's tries run
// from another).
std::optional<CommandRefusal> UnreadableFile(const std::string& option, std::string* path);

template <typename Fields>
RunOutput RunCommand(const CommandRoute<Fields>& route, const std::string& words) {
  const CommandWords split = SplitCommandWords(words);
  if (split.unclosed_quote) return RefuseCommand({OptionError::kUnclosedQuote, "", ""}, CommandUsage(route));
  const OptionParser<Fields> parser(route.options, CommandTextCapacity());
  ParsedOptions<Fields> parsed = parser.Parse(split.words, route.fresh);
  if (parsed.problem) return RefuseCommand(*parsed.problem, CommandUsage(route));
  if (parsed.help) return CommandHelp(CommandUsage(route));
  Fields fields = std::move(parsed.fields);
  fields.*route.message = parsed.editor_text ? EditorMessage() : std::move(parsed.message);
  for (std::size_t i = 0; i < route.options.size(); ++i) {
    const OptionRow<Fields>& row = route.options[i];
    if (row.remembered != nullptr && !parsed.given[i]) {
      fields.*std::get<std::string Fields::*>(row.member) = LoadSetting(row.remembered);
    }
    // Every route names its pager ids with --to.
    if (std::string(row.name) == "--to") {
      const std::string& ids = fields.*std::get<std::string Fields::*>(row.member);
      if (const std::optional<CommandRefusal> wrong = IdsWithoutAnId(row.name, ids)) {
        return RefuseWithUsage(wrong->error, CommandUsage(route), wrong->detail);
      }
    }
  }
  if (route.check != nullptr) {
    if (const std::optional<CommandRefusal> wrong = route.check(&fields)) {
      return RefuseWithUsage(wrong->error, CommandUsage(route), wrong->detail);
    }
  }
  if (route.prepare != nullptr && !route.prepare(&fields)) return RunOutput::Ended(RunEnd::kNotSent);
  return route.send(std::move(fields));
}

}  // namespace velqo
