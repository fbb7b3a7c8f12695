// What one mail to an e-mail-to-pager gateway is made of: its recipient, the
// line that carries the message, and the lines of its data.
#pragma once

#include <string>
#include <vector>

#include "smtp/mail_headers.h"

namespace velqo {

// The three kinds of gateway.
enum SmtpMode : int {
  kModeGatewayAddress = 1,  // the gateway's own address; the pager id goes in the Subject
  kModePagerAtDomain = 2,   // pager id "@" the gateway's domain
  kModeTimeAndText = 3,     // as 2, with "time = " and "text = " lines
};

// The name the client gives in HELO: `host_name` when it is fully qualified
// (holds a dot), else the address literal of `local_address`, this end of the
// connection ("[192.0.2.7]", "[IPv6:2001:db8::7]"); `host_name` as it is when
// the address is not known either.
std::string HeloName(const std::string& host_name, const std::string& local_address);

// The envelope recipient of the mail for `pager_id`.
std::string SmtpRecipient(int mode, const std::string& pager_id, const std::string& gateway);

// The message as the pager shows it: the preamble, the text and the sign with
// a blank between each, or the text alone when preamble and sign are empty.
std::string SmtpTextLine(const std::string& preamble, const std::string& text, const std::string& sign);

// A data line with a leading dot doubled, so that the server does not take it
// for the end of the data or drop the dot.
std::string DotStuffed(const std::string& line);

// The data lines sent after DATA, the closing "." included: the header part
// (the Subject line in mode 1, then the fields of `headers`), one empty
// line, then the body of the mode. Every value is already one line.
std::vector<std::string> SmtpDataLines(int mode, const std::string& pager_id, const std::string& text_line,
                                       const std::string& hold_until, const MailHeaders& headers);

}  // namespace velqo
