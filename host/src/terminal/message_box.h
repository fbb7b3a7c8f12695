// The host's boxes: a framed title, lines (the one-character line "\x01" is
// a divider), and buttons in a row. Line ends (CR, LF) in a line are drawn
// as nothing: a server's reply ends with them.
#pragma once

#include "frontend.h"

namespace velqo::host::term {

// A box without buttons, drawn centred onto the standard window: the base
// keeps it there until another replaces it or a saved screen comes back.
void DrawStatusBox(const MessageRequest& request);

// A box with buttons over everything, which waits for one: the chosen
// button, -1 for Esc. Keys typed before it showed are dropped.
int AskBox(const MessageRequest& request);

}  // namespace velqo::host::term
