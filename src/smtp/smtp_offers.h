// What a mail server offers in its reply to EHLO (RFC 5321's extensions):
// the few that the conversation acts on.
#pragma once

#include <string>

namespace velqo {

struct SmtpOffers {
  bool starttls = false;      // STARTTLS (RFC 3207)
  bool eight_bit_mime = false;  // 8BITMIME (RFC 6152): BODY=8BITMIME may go on MAIL
  bool auth_plain = false;    // AUTH with PLAIN among its mechanisms (RFC 4954, RFC 4616)
  bool auth_login = false;    // ... with LOGIN
};

// Reads the lines of a whole EHLO reply ("250-name", "250-STARTTLS", ...,
// "250 HELP"); the first line greets and offers nothing. Keywords and
// mechanisms in any case; "AUTH=" as older servers write it counts too.
SmtpOffers ReadSmtpOffers(const std::string& ehlo_reply);

}  // namespace velqo
