// The help on the whole screen: a topic's lines under the title bar, its
// links marked. Tab and Shift-Tab choose a link, Enter follows it, Backspace
// goes back to the topic before; the arrows, PgUp, PgDn, Home and End
// scroll; Esc, F10 or q close the help.
#pragma once

#include <string>

#include "help_file.h"

namespace velqo::host::term {

// False, with nothing shown, when the help has no such topic.
bool ViewHelp(const HelpFile& help, const std::string& topic);

}  // namespace velqo::host::term
