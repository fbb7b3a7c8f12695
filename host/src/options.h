// The command line of velqo.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

struct Options {
  enum Opening { kPluginsMenu, kCommandLine, kEditor, kConfigure };
  Opening opening = kPluginsMenu;
  std::string command;      // kCommandLine: the whole argument, "pager:VERB"
  std::string editor_file;  // kEditor
  int line = 0;
  int sel_start = -1, sel_end = -1;
  std::string plugin;       // empty: the module beside the program
  std::string lang;         // "en", "ru", or empty for the locale's
  std::string answers;      // empty: the terminal; "-" standard input
  std::string transcript;
  bool help = false;
};

// The options, or nothing with `error` filled.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

extern const char kUsage[];

}  // namespace velqo::host
