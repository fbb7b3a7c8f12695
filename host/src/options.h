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
  // kCommandLine: "pager:VERB", and the words after it, the arguments that
  // follow joined to it by blanks, each quoted when it must be.
  std::string command;
  bool retry_all = false;   // kRetry: every page, due or not
  // kEditor; with kCommandLine, the editor whose text a one-line send's
  // message "-" takes.
  std::string editor_file;
  int line = 0;
  int sel_start = -1, sel_end = -1;
  std::string plugin;       // empty: the module beside the program
  std::string lang;         // "en", "ru", or empty for the locale's
  std::string answers;      // empty: the terminal; "-" standard input
  std::string transcript;
  std::string outbox_folder;  // empty: the user's outbox
  bool help = false;
  bool version = false;  // velqo's version and the module's, then nothing more
  bool verbose = false;  // each line of the send log on the error output as well
};

// The command text that kRetry and kOutbox open the plugin with.
std::string OutboxCommandText(const Options& options);

// True when the text after the prefix is a verb with words after it ("snpp
// -p 1001 Disk full", "outbox --retry"): a run without menus that needs no
// terminal. A blank before the verb, or none but blanks after it, is not:
// the plugin runs nothing then and shows its main menu, as for no verb.
bool IsOneLineCommand(const std::string& text);
// A command line that holds more than its verb ("pager:snpp -p 1001 text"):
// a send of its own, after which nothing more is asked.
bool OneLineSend(const Options& options);

// The options, or nothing with `error` filled.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

extern const char kUsage[];

}  // namespace velqo::host
