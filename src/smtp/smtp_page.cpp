/*
 * Turns a mail into named text values and back through one shared table, and judges kept values by
 * what that table reads from them.
 */
#include "smtp/smtp_page.h"

#include "settings/settings.h"

namespace velqo {
namespace {

const PageLayout<SmtpMessage>& Layout() {
  // Built once, at the first call. A renamed entry would no longer match the pages already kept,
  // nor the list in SmtpConversationKey.
  static const PageLayout<SmtpMessage> layout{
      {{"pager", &SmtpMessage::pager_id},
       {"host", &SmtpMessage::host},
       {"text", &SmtpMessage::text},
       {"preamble", &SmtpMessage::preamble},
       {"sign", &SmtpMessage::sign},
       {"hold", &SmtpMessage::hold_until},
       {"gateway", &SmtpMessage::gateway},
       {"sender", &SmtpMessage::sender},
       {"charset", &SmtpMessage::charset, false, true},
       {"date", &SmtpMessage::date, false, true},
       {"message_id", &SmtpMessage::message_id, false, true},
       {"login", &SmtpMessage::login, false, true},
       {"password", &SmtpMessage::password, true, true},
       {"ca_file", &SmtpMessage::trusted_certificates, false, true}},
      {{"port", &SmtpMessage::port}, {"timeout", &SmtpMessage::timeout}, {"mode", &SmtpMessage::mode},
       {"wait", &SmtpMessage::wait_seconds, true},
       {"tls", &SmtpMessage::tls, true}},
  };
  return layout;
}

}  // namespace

PageValues SmtpPageValues(const SmtpMessage& message) { return Layout().Keep(message); }

std::optional<SmtpMessage> SmtpMessageFrom(const PageValues& page) {
  // A page kept before TLS came has no choice of it and reads offered, as a
  // fresh configuration does; a choice that is none of the four makes no mail.
  std::optional<SmtpMessage> message = Layout().Read(page);
  if (message && (message->tls < 0 || message->tls >= kSmtpTlsCount)) return std::nullopt;
  return message;
}

std::string SmtpUnsendable(const PageValues& page) {
  // Problems in the values themselves are reported first, because the next line dereferences what
  // Read gives without a test.
  if (std::string problem = Layout().Problem(page); !problem.empty()) return problem;
  // Read directly, not through SmtpMessageFrom, which gives nothing for a TLS choice out of range
  // and would leave no number to report.
  const SmtpMessage message = *Layout().Read(page);
  if (message.host.empty()) return "no mail server";
  if (message.port < 1 || message.port > 65535) return "port " + std::to_string(message.port) + " is no port";
  if (message.mode < 1 || message.mode > 3) return "gateway mode " + std::to_string(message.mode) + " is none";
  if (message.gateway.empty() || message.sender.empty()) return "no gateway or sender";
  if (message.tls < 0 || message.tls >= kSmtpTlsCount) return "TLS choice " + std::to_string(message.tls) + " is none";
  return "";
}

// host, port, timeout, wait, tls, login, password and ca_file remain, so mails that differ in one
// of these do not share a conversation. A value added to the table counts here too unless it is
// listed.
std::string SmtpConversationKey(const PageValues& page) {
  // Everything but what each mail carries of its own.
  return ConversationKey(page, {"pager", "text", "preamble", "sign", "hold", "gateway", "sender", "charset", "date",
                                "message_id", "mode"});
}

}  // namespace velqo
