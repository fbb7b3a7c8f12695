// One message to one or more pagers through a paging server over SNPP.
#pragma once

#include <string>
#include <vector>

#include "results/send_results.h"

namespace velqo {

// What one SNPP conversation sends. Texts are used as typed; empty means none.
struct SnppValues {
  std::string pager_ids;  // comma-separated
  std::string host;
  int port = 444;
  std::string hold_until;
  int coverage = -1;      // -1: none
  std::string subject;
  int timeout = 1000;     // milliseconds: the pause, and the reply wait unless wait_seconds is given
  int wait_seconds = 0;   // the reply wait given in one line (SendTiming); 0: none
  std::string text;       // the message or one numbered part, already converted
  std::string password;   // goes on the wire only
  std::string caller_id;
  std::string preamble;
  std::string sign;
  std::string login;           // empty: the server is not logged in to
  std::string login_password;  // goes on the wire only, after the login
  bool queue = false;  // SITE JQUEUE yes before each PAGE: the server answers SEND once it has queued the page
};

// The pager ids of a conversation, one page each, in the order of its PAGEs.
std::vector<std::string> SnppPagerIds(const SnppValues& values);

// Greeting, LOGI when a login is given, a PAGE per id, HOLD, COVER, SUBJ and CALLERID when given, MESS,
// SEND and QUIT. Replies are shown and logged, and the conversation goes on
// whatever they say; a failure or Esc ends it after its own report. Then the
// result of each id, the page `part` of its send ("2/3", "repeat 2/5" or ""),
// goes into `results` with what sends it again. Before SEND the outbox is
// told that the pages may reach their pagers with it.
void SnppConversation(const SnppValues& values, const std::string& part, SendResults& results);

// A page kept by the outbox, to go again: its values (one id), the page it
// is of its send, and the values that send it again.
struct SnppPage {
  SnppValues values;
  std::string part;
  PageValues resend;
};

// Pages of one server, login and waits, sent again in one conversation: the
// pages with the same message and options share a transaction (their PAGEs,
// one MESS and one SEND), one transaction after another. A conversation that
// ends early leaves the pages of the transactions it never began without a
// result: they stay as they were.
void SnppBatch(const std::vector<SnppPage>& pages, SendResults& results);

}  // namespace velqo
