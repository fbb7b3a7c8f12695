// "send.log": one timestamped line per call, beside the module or, for an
// installed one, in the user's own folder.
#pragma once

#include <string>
#include <string_view>

namespace velqo {

// Tree prefixes that draw the lines of one conversation as a tree (CP866).
inline constexpr const char kLogOpening[] = "\xDA\xC4\xC4\xC4 ";  // the first line
inline constexpr const char kLogInner[] = "\xC3\xC4\xC4\xC4 ";    // each following step
inline constexpr const char kLogClosing[] = "\xC0\xC4\xC4\xC4 ";  // the last step

// The 17-character stamp "DD/MM  hh:mm:ss  " of the current local time.
std::string LogTimestamp();

// The path of "send.log" for the module in PluginDir; empty when there is no
// folder for it.
std::string SendLogPath();

// Appends the timestamp, `text` (code page 866) and the line end, in the
// log's text on this system (log/log_text.h). A log that cannot be opened,
// written or closed loses the line; the send goes on. A log that is refused
// (a link, someone else's, open to group or others) is said once as a notice.
// A UTF-8 log is written under its lock, and a log of code page 866 with CR
// LF found there is made over into UTF-8 first, once, and the run says so.
void SendLog(const std::string& text);
// The same with a server's reply after the text, written in the log's own
// way for a server's words (log/log_text.h).
void SendLog(const std::string& text, std::string_view words);
// The same with more text of the plugin's own after the words.
void SendLog(const std::string& text, std::string_view words, const std::string& after);

// Where each line goes as well once it is written, in UTF-8 without its line
// end (the timestamp first), for a host that shows the steps as they happen;
// null: nowhere.
using LogEcho = void (*)(const char* line);
void SetLogEcho(LogEcho echo);

// "send.log" (beside the module, or in the user's folder for an installed
// one) in the host's viewer, made over into UTF-8 first where the log is
// UTF-8; it is handed over even when it does not exist yet.
void ViewLog();

}  // namespace velqo
