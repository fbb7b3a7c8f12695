// A dialog in the terminal: every item type of the records drawn in a
// window, the focus moved with Tab, Shift-Tab and the arrows, edits typed in.
#pragma once

#include <functional>

#include "frontend.h"

namespace velqo::host::term {

// The index of the button that closed the dialog, or -1 for Esc; the items
// hold what the user left in them.
// F1 calls `on_help` when there is one.
int RunDialog(const DialogRequest& request, const HistoryStore& history, const std::function<void()>& on_help);

}  // namespace velqo::host::term
