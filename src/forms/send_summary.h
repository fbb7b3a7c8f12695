// The line that every send writes to the log before it sends: who it goes
// to, the message, and by which server or number.
#pragma once

#include <string>

namespace velqo {

// "[TAG] To: <ids>. Message: <opening><message>" via <via>", then, when a
// hold text is given, " (Hold message until <hold><hold_closing>". The routes
// differ only in these literal pieces, which users and their tools know.
struct SendSummary {
  const char* tag = "";              // "[SMPP]", "[SMTP]", "[DTMF]"
  const char* message_opening = "";  // what follows ". Message: ": the quote, with or without a blank
  std::string pager_ids, message, via;
  std::string hold;                   // empty: no hold clause
  const char* hold_closing = ").";  // what ends the hold clause
};

// The summary with every value as typed, except that each CR and LF becomes a
// blank: nothing typed may start a line of its own in the log.
std::string SummaryLine(const SendSummary& summary);

}  // namespace velqo
