/*
 * Cuts a command at its first blank: "outbox --retry" gives "outbox" and "--retry", while "snpp "
 * gives empty words.
 */
#include "plugin/command_text.h"

namespace velqo {

CommandText SplitCommand(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {std::string(text), std::nullopt};
  return {std::string(text.substr(0, blank)), std::string(text.substr(blank + 1))};
}

}  // namespace velqo
