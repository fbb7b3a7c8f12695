// A scripted run started from a terminal: its keys go to the plugin one at a
// time and unechoed, so that Esc stops a send as it does in the menus' mode.
#pragma once

namespace velqo::host {

// Puts standard input, when it is a terminal, into character-at-a-time mode
// without echo; Leave (and the end of the program, or a signal that ends it)
// puts the terminal back.
void EnterKeyMode();
void LeaveKeyMode();

// Puts the terminal back, when key mode holds it, and ends the program with
// 128 and `signal`; safe in a signal handler.
void LeaveOnSignal(int signal);

}  // namespace velqo::host
