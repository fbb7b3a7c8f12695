// The host's viewer: a file on the whole screen, its CP866 text shown as the
// letters it stands for, scrolled with the arrows, PgUp, PgDn, Space, Home
// and End, searched with F7 or / (n finds the next), closed with q, Esc or
// F10. Only the part on the screen is read (see TextSource), so a log of any
// size opens at once; lines it gains while shown appear. A file that cannot
// be read says so in the viewer.
#pragma once

#include <string>

namespace velqo::host::term {

// False when the file could not be read (the viewer said so and was closed).
bool ViewFile(const std::string& path);

}  // namespace velqo::host::term
