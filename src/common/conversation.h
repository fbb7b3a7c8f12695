// One conversation with a server: a TCP line client that lives for the
// conversation, the opening with the greeting, and command steps whose replies
// are shown, logged, followed by an Esc check and a pause. Replies are never
// interpreted. Every function returns false when the conversation has
// stopped: the exit was taken (error box, log line) and the client is gone.
#pragma once

#include <string>
#include <vector>

namespace velqo {

// Connects to host:port and takes the greeting.
bool OpenConversation(const std::string& host, int port, int timeout, const std::string& greeting_shown,
                      const std::string& greeting_log);

// Sends `command`, waits for its reply, shows `shown` with it, and logs
// `prefix`, `shown`, ". Server response: " and the reply less its last character.
bool ConversationStep(const std::string& command, const std::string& shown, const std::string& prefix,
                      int timeout);
bool ConversationStep(const std::string& command, int timeout);

// Sends `lines` one after another without waiting, then takes one reply like a
// step, without redrawing the status box; the log line names `log_text`.
bool ConversationBurst(const std::vector<std::string>& lines, const std::string& log_text, int timeout);

// The normal end: disconnects and releases the client.
void EndConversation();

// A value made fit for one protocol line: every CR and LF becomes a blank.
std::string OneLine(std::string text);

}  // namespace velqo
