// Status boxes, the Esc check and the uniform error report.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velqo {

inline constexpr uint16_t kEscKey = 27;

// A plain box without buttons: drawn, and the call returns at once. The first
// text is the title; at most six texts.
void ShowStatus(std::initializer_list<const char*> texts);

// A box of `texts` (the title first, the last `buttons` of them its buttons),
// as many as the box holds; the button chosen, -1 on Esc.
int ShowBox(uint32_t flags, const std::vector<std::string>& texts, int buttons);

// The pause after a status box, for it to be read before the next one:
// `ms` (0 below 0). A run that nobody watches takes none, since no box
// of it is ever seen. The modem's timing of a DTMF call is no such pause.
void StatusPause(int ms);

// True when a press of `key` waits in the console input; it and everything
// queued before it are removed. Otherwise nothing is removed.
bool PollEscape(uint16_t key = kEscKey);

// The warning box of `msg` with its one button, then, once it is closed, the
// log line "<title>: <text>" (no line for the Esc abort). A `detail` line
// (see error_detail.h) goes under the text in the box only.
void ReportError(int msg, const std::string& detail = {});

// A warning that stops nothing: the warning box of `msg` with `detail` under
// it and no button (drawn, and the call returns at once; a host that keeps an
// error output writes it there), and the log line "<title>: <text>:
// <detail>".
void ReportWarning(int msg, const std::string& detail);

}  // namespace velqo
