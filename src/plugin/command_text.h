// The command text after the plugin's prefix: a verb, and the words that
// may follow it after one blank ("outbox --retry"). The one place where the
// text is taken apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqo {

struct CommandText {
  std::string verb;                  // up to the first blank
  std::optional<std::string> words;  // after it, as they stand; none without a blank
};

CommandText SplitCommand(std::string_view text);

}  // namespace velqo
