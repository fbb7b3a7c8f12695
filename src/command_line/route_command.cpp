/*
 * Holds the parts of a one-line send that do not depend on the route's fields type; the RunCommand
 * template calls them in turn. Refusals, whether from the option parser or from the checks of ids
 * and files, end in one function that shows the error above the usage, logs it and returns a
 * refused result. The usage is built once as a padded block, which suits the box, and loses its
 * padding again for the standard output.
 */
#include "command_line/route_command.h"

#include "host_interface/dialog_items.h"
#include "host_interface/editor_text.h"
#include "host_interface/host_records.h"
#include "host_interface/module_state.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "status/status.h"

namespace velqo {
namespace {

int ProblemMsg(OptionError error) {
  switch (error) {
    case OptionError::kUnclosedQuote: return MCmdUnclosedQuote;
    case OptionError::kUnknown: return MCmdUnknownOption;
    case OptionError::kNoValue: return MCmdNoValue;
    case OptionError::kValueGiven: return MCmdValueGiven;
    case OptionError::kNotANumber: return MCmdNotANumber;
    case OptionError::kNotAChoice: return MCmdNotAChoice;
    case OptionError::kTwice: return MCmdTwice;
    case OptionError::kTooLong: return MCmdTooLong;
    case OptionError::kOutOfRange: return MCmdOutOfRange;
  }
  // A value that matches no case is reported as an unknown option.
  return MCmdUnknownOption;
}

// One line of the box: no line break, cut to fit.
std::string BoxLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // The dots count towards the width: a text of 80 characters keeps its first 69 and ends up 72
  // long.
  if (text.size() > kUsageWidth) text = text.substr(0, kUsageWidth - 3) + "...";
  return text;
}

// "Not a whole number: --port 44x": the text, the option as written (the
// message when it has none), and the value refused.
std::string ProblemText(const OptionProblem& problem) {
  std::string text = LocalText(ProblemMsg(problem.error));
  if (problem.error == OptionError::kTooLong && problem.option.empty()) text += std::string(" ") + LocalText(MCmdTheMessage);
  if (!problem.option.empty()) text += " " + problem.option;
  if (!problem.value.empty()) text += " " + problem.value;
  // A range from 1 to 99 is shown as (1..99).
  if (problem.range) {
    text += " (" + std::to_string(problem.range->lowest) + ".." + std::to_string(problem.range->highest) + ")";
  }
  return text;
}

}  // namespace

RunOutput RefuseWithUsage(const std::string& text, const std::vector<std::string>& usage,
                          const std::string& detail) {
  const std::string error = BoxLine(text);
  std::vector<std::string> texts = {GetMsg(MErrorTitle), error};
  if (!detail.empty()) texts.push_back(BoxLine(detail));
  texts.insert(texts.end(), usage.begin(), usage.end());
  texts.push_back(GetMsg(MOkButton));
  ShowBox(FMSG_WARNING, texts, 1);
  // The log gets the error as cut for the box, but the detail in full, with only its line breaks
  // made blanks. A long path can thus be read whole in the log.
  SendLog(std::string(GetMsg(MErrorTitle)) + ": " + error + (detail.empty() ? "" : " " + OneLine(detail)));
  return RunOutput::Ended(RunEnd::kRefused);
}

namespace {

// Takes off the blanks that AsBlock added; blanks at the start of a line stay.
std::string WithoutTrailingBlanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

// The operand of sizeof is not evaluated, so no item is built here.
std::size_t CommandTextCapacity() { return sizeof(DialogItem{}.Data) - 1; }

std::vector<std::string> CommandUsage(const char* verb, const std::vector<UsageCell>& cells,
                                      const std::vector<int>& notes) {
  std::vector<std::string> lines = {std::string("pager:") + verb + " " + LocalText(MUsageSynopsis)};
  std::vector<UsageCell> all = cells;
  // Added here and not in the route tables, so the help option closes the option list of every
  // route.
  all.push_back({"-h, --help", LocalText(MOptHelp)});
  for (std::string& line : UsageLines(all)) lines.push_back(std::move(line));
  for (int note : notes) lines.push_back(LocalText(note));
  return AsBlock(std::move(lines));
}

RunOutput RefuseCommand(const OptionProblem& problem, const std::vector<std::string>& usage) {
  return RefuseWithUsage(ProblemText(problem), usage);
}

RunOutput CommandHelp(const std::vector<std::string>& usage) {
  std::vector<std::string> texts = {LocalText(MUsageTitle)};
  texts.insert(texts.end(), usage.begin(), usage.end());
  texts.push_back(GetMsg(MOkButton));
  ShowBox(0, texts, 1);
  RunOutput output;
  // Filled only for help: a refusal shows its usage in the box alone.
  for (const std::string& line : usage) output.usage.push_back(WithoutTrailingBlanks(line));
  return output;
}

std::string EditorMessage() {
  std::string text = CaptureEditorText();
  // A longer text is shortened without a message.
  if (text.size() > CommandTextCapacity()) text.resize(CommandTextCapacity());
  return text;
}

std::optional<CommandRefusal> IdsWithoutAnId(const std::string& option, const std::string& ids) {
  // " , " is refused, while "1001," passes because it holds a character other than a blank or
  // comma.
  if (ids.empty() || ids.find_first_not_of(" ,") != std::string::npos) return std::nullopt;
  return CommandRefusal{LocalText(MCmdNoPagerId) + (" " + option + " \"") + ids + "\"", ""};
}

std::optional<CommandRefusal> UnreadableFile(const std::string& option, std::string* path) {
  if (path->empty()) return std::nullopt;
  platform::FileSystem& files = *platform::Current().files;
  const std::string why = files.WhyUnreadable(*path);
  if (!why.empty()) return CommandRefusal{LocalText(MCmdUnreadableFile) + (" " + option + ": ") + why, *path};
  // Done only once the file is known to be readable. When no full path comes back, the path stays
  // as it was given.
  const std::string full = files.FullPath(*path);
  if (!full.empty()) *path = full;
  return std::nullopt;
}

// On failure `text` is left untouched, so the caller must go by the result and not by an empty
// password.
bool ReadStoredPassword(const char* value, int unreadable, std::string* text) {
  const ProtectedSetting password = LoadProtectedSetting(value);
  if (password.unreadable) {
    ReportError(ProtectionReport(unreadable));
    return false;
  }
  *text = password.text;
  return true;
}

}  // namespace velqo
