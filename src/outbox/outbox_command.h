// The outbox's own command text: what the verb "outbox" does when words
// follow it, as a run without menus (cron, a systemd timer, the terminal
// host's --retry and --outbox) gives them.
//
//   outbox --retry        sends every page that is due, none marked unknown
//   outbox --retry --all  sends every page, due or not, unknown ones included
//   outbox --list         lists what waits, one page a line
#pragma once

#include <optional>
#include <string_view>

#include "outbox/outbox.h"
#include "outbox/outbox_run.h"
#include "results/send_results.h"

namespace velqo {

enum class OutboxAction { kRetryDue, kRetryAll, kList };

// The action the words name, in any order; nothing for other words.
std::optional<OutboxAction> ParseOutboxArgs(std::string_view args);

// Does what the words name; words it does not know are reported.
RunOutput OutboxCommand(const std::string& args, const Resenders& resenders);

// The listing of what waits: every entry, then every file that holds no page
// that can be sent. Nothing is changed, no secret opened, and the user's
// protection key read at most once.
RunOutput ListOutbox(const Resenders& resenders, const std::string& folder = OutboxFolderName());

}  // namespace velqo
