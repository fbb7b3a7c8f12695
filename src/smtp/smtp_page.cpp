#include "smtp/smtp_page.h"

#include "settings/settings.h"

namespace velqo {
namespace {

const PageLayout<SmtpMessage>& Layout() {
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
  std::optional<SmtpMessage> message = Layout().Read(page);
  // A page kept before TLS came reads offered, as a fresh configuration does.
  if (message && (message->tls < 0 || message->tls >= kSmtpTlsCount)) return std::nullopt;
  return message;
}

std::string SmtpUnsendable(const PageValues& page) {
  if (std::string problem = Layout().Problem(page); !problem.empty()) return problem;
  const SmtpMessage message = *Layout().Read(page);
  if (message.host.empty()) return "no mail server";
  if (message.port < 1 || message.port > 65535) return "port " + std::to_string(message.port) + " is no port";
  if (message.mode < 1 || message.mode > 3) return "gateway mode " + std::to_string(message.mode) + " is none";
  if (message.gateway.empty() || message.sender.empty()) return "no gateway or sender";
  return "";
}

std::string SmtpConversationKey(const PageValues& page) {
  const std::optional<SmtpMessage> message = Layout().Read(page);
  if (!message) return "";
  return message->host + "\n" + std::to_string(message->port) + "\n" + std::to_string(message->timeout);
}

}  // namespace velqo
