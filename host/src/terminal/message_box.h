// The host's boxes: a framed title, lines (the one-character line "\x01" is
// a divider), and buttons in a row. A box without buttons is drawn onto the
// screen itself and stays there until something is drawn over it or a
// saved screen is restored; a box with buttons waits for one.
#pragma once

#include "frontend.h"

namespace velqo::host::term {

// The chosen button, -1 for Esc; 0 at once for a box without buttons.
int ShowBox(const MessageRequest& request);

}  // namespace velqo::host::term
