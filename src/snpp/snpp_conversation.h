// One message to one or more pagers through a paging server over SNPP.
#pragma once

#include <string>

namespace velqo {

// What one SNPP conversation sends. Texts are used as typed; empty means none.
struct SnppValues {
  std::string pager_ids;  // comma-separated
  std::string host;
  int port = 444;
  std::string hold_until;
  int coverage = -1;      // -1: none
  std::string subject;
  int timeout = 1000;     // milliseconds: reply wait and pause
  std::string text;       // the message or one numbered part, already converted
  std::string password;   // goes on the wire only
  std::string caller_id;
  std::string preamble;
  std::string sign;
};

// Greeting, a PAGE per id, HOLD, COVER, SUBJ and CALLERID when given, MESS,
// SEND and QUIT. Replies are shown and logged, never looked at; a failure or
// Esc ends the conversation after its own report.
void SnppConversation(const SnppValues& values);

}  // namespace velqo
