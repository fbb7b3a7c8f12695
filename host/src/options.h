// The command line of velqo.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

struct Options {
  // kRetry and kOutbox open the plugin with the outbox's own command text,
  // a run without menus that needs neither a terminal nor answers.
  enum Opening { kPluginsMenu, kCommandLine, kEditor, kConfigure, kRetry, kOutbox };
  Opening opening = kPluginsMenu;
  std::string command;      // kCommandLine: the whole argument, "pager:VERB"
  bool retry_all = false;   // kRetry: every page, due or not
  std::string editor_file;  // kEditor
  int line = 0;
  int sel_start = -1, sel_end = -1;
  std::string plugin;       // empty: the module beside the program
  std::string lang;         // "en", "ru", or empty for the locale's
  std::string answers;      // empty: the terminal; "-" standard input
  std::string transcript;
  bool help = false;
};

// The command text that kRetry and kOutbox open the plugin with.
std::string OutboxCommandText(const Options& options);

// A command line that holds more than its verb ("pager:snpp -p 1001 text"):
// a send of its own, after which nothing more is asked.
bool OneLineSend(const Options& options);

// The options, or nothing with `error` filled.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

extern const char kUsage[];

}  // namespace velqo::host
