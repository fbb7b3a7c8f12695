// The header fields every mail carries after the gateway's own: who it is
// from and to, when it was written, its id, and how its body is to be read.
// Pure: the caller gives the time, the serial and the machine's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "text/code_page.h"

namespace velqo {

// The MIME name of the code page the text went out in: windows-1251,
// KOI8-R, ISO-8859-5, or IBM866 for a text left unconverted.
const char* MailCharset(std::optional<TCodePage> code_page);

// The date as RFC 5322 writes it ("Sat, 02 Jan 2027 20:15:07 +0100"): the
// local time `local` of the moment `epoch_seconds`, with the offset between
// the two.
std::string MailDate(int64_t epoch_seconds, const platform::LocalTime& local);

// A Message-ID ("<20270102201507.42@desk.example.org>") that no other mail of
// this machine has: the local time, a serial no other mail took, and the
// machine's full name (made fit for an id).
std::string MailMessageId(const platform::LocalTime& local, uint32_t serial, const std::string& host_name);

// One header field as lines: "Name: value", the value as it is when it is
// ASCII, else as RFC 2047 encoded words in `charset`, a line each after the
// first (each further line starts with a blank).
std::vector<std::string> HeaderField(const std::string& name, const std::string& value, const std::string& charset);

struct MailHeaders {
  std::string sender;      // From
  std::string recipient;   // To: the RCPT address
  std::string date;        // as MailDate makes it
  std::string message_id;  // as MailMessageId makes it
  std::string charset;     // as MailCharset names it
};

// From, To, Date, Message-ID, MIME-Version, Content-Type and
// Content-Transfer-Encoding (8bit: the body goes as it is), in that order.
std::vector<std::string> MailHeaderLines(const MailHeaders& headers);

}  // namespace velqo
