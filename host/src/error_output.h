// What the host prints for people on the error output. Every line goes
// through here, so that a control character in a file name, an answer or a
// plugin's text never reaches the terminal as a control.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velqo::host {

// `text` with every C0 and C1 control (line breaks and tabs too) and every
// byte that is not UTF-8 replaced by "?".
std::string Printable(std::string_view text);

// Writes "velqo: MESSAGE" as one line of the error output.
void PrintError(std::string_view message);

// Writes `text` as one line of the error output as it stands, controls
// replaced, with no "velqo: " before it.
void PrintLine(std::string_view text);

// While the terminal's screen is up, lines wait, and come out in order when
// it is given back (HoldErrors(false)).
void HoldErrors(bool hold);

// Where a part of the host sends what it notices on its way (a character
// that became "?", a folder it will not use); empty: nowhere.
using NoteSink = std::function<void(const std::string&)>;

}  // namespace velqo::host
