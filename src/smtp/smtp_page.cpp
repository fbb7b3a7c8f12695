#include "smtp/smtp_page.h"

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
       {"message_id", &SmtpMessage::message_id, false, true}},
      {{"port", &SmtpMessage::port}, {"timeout", &SmtpMessage::timeout}, {"mode", &SmtpMessage::mode},
       {"wait", &SmtpMessage::wait_seconds, true}},
  };
  return layout;
}

}  // namespace

PageValues SmtpPageValues(const SmtpMessage& message) { return Layout().Keep(message); }

std::optional<SmtpMessage> SmtpMessageFrom(const PageValues& page) { return Layout().Read(page); }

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
  // Everything but what each mail carries of its own.
  return ConversationKey(page, {"pager", "text", "preamble", "sign", "hold", "gateway", "sender", "charset", "date",
                                "message_id", "mode"});
}

}  // namespace velqo
