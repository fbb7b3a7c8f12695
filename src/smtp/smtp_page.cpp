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

}  // namespace velqo
