// The kind of run the plugin is in, as its host tells it. A person at the
// forms reads each status box and may press Esc; an answers file plays the
// person's part; in a run that nobody watches (a page in one line from
// cron, a retry of the outbox from a timer) no box is ever seen. The
// Windows host has no way to tell, and its runs are interactive; the Linux
// module learns the kind through its own export (run_kind_export.cpp).
#pragma once

#include <optional>
#include <string_view>

namespace velqo {

enum class RunKind {
  kInteractive,  // a person at a terminal or the file manager
  kAnswers,      // an answers file answers what the plugin asks
  kUnattended,   // nobody: no box is drawn, nothing can be asked
};

// The kind of the runs from now on; interactive until a host says otherwise.
RunKind CurrentRunKind();
void SetRunKind(RunKind kind);

// "interactive", "answers" or "unattended"; nothing for any other word.
std::optional<RunKind> RunKindFromWord(std::string_view word);

}  // namespace velqo
