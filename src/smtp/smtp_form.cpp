#include "smtp/smtp_form.h"

#include <optional>
#include <string>
#include <vector>

#include "command_line/route_command.h"
#include "conversation/conversation.h"
#include "dialup/dialup.h"
#include "forms/form_again.h"
#include "forms/send_summary.h"
#include "host_interface/host_services.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/keep_undelivered.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "smtp/smtp_command.h"
#include "smtp/smtp_conversation.h"
#include "smtp/smtp_mail.h"
#include "smtp/smtp_page.h"
#include "status/error_detail.h"
#include "status/status.h"
#include "text/code_page.h"
#include "text/lists.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

// The first field that keeps the mail from being sent, or 0 when all are set.
int FirstMissingField(const SmtpFields& fields) {
  if (fields.server.empty()) return MErrNoSmtpServer;
  if (fields.pager_ids.empty()) return MErrNoPagerId;
  if (fields.message.empty()) return MErrNoMessage;
  if (fields.gateway.empty()) return MErrNoGateway;
  if (fields.sender.empty()) return MErrNoSender;
  // A full address names one gateway mailbox, which only mode 1 sends to.
  if (fields.gateway.find('@') != std::string::npos && fields.mode != kModeGatewayAddress) return MErrGatewayAt;
  // No connection could be made: the page would wait in the outbox for nothing.
  if (!PortUsable(fields.port)) return MErrBadPort;
  // AUTH carries the name in one word: a blank would end it, a line break the command.
  if (fields.login.find_first_of(" \t\r\n") != std::string::npos) return MErrSmtpLoginBad;
  return 0;
}

// What the form does not show, from the configuration unless the send gave
// its own: the TLS choice, the login name, the trusted certificates file,
// and the port that goes with the TLS choice when none is given.
void TakeServerSettings(SmtpFields* fields) {
  if (fields->tls < 0 || fields->tls >= kSmtpTlsCount) fields->tls = static_cast<int>(StoredSmtpTls());
  if (fields->login.empty()) fields->login = LoadSetting(kSmtpLoginValue);
  if (fields->trusted_certificates.empty()) fields->trusted_certificates = LoadSetting(kSmtpCaFileValue);
  if (fields->port == kSmtpPortNotGiven) {
    fields->port = fields->tls == static_cast<int>(SmtpTls::kImplicit) ? kSmtpImplicitTlsPort : kSmtpDefaultPort;
  }
}

std::string Summary(const SmtpFields& fields) {
  return SummaryLine({.tag = "[SMTP]",
                      .message_opening = "\"",
                      .pager_ids = fields.pager_ids,
                      .message = fields.message,
                      .via = fields.server,
                      .hold = fields.hold_until,
                      .hold_closing = ")."});
}

// The part length when the message is cut, 0 when it goes whole: a message
// shorter than the part length is not cut.
int CutLength(const SmtpFields& fields) {
  if (fields.part_length.empty()) return 0;
  const int cut = WholeNumberOr(fields.part_length, 0);
  return cut <= static_cast<int64_t>(fields.message.size()) ? cut : 0;
}

SmtpMessage MessageFor(const SmtpFields& fields) {
  SmtpMessage message;
  message.host = fields.server;
  message.port = fields.port;
  message.timeout = fields.timeout;
  message.wait_seconds = fields.wait_seconds;
  message.preamble = fields.preamble;
  message.sign = fields.sign;
  message.hold_until = fields.hold_until;
  message.mode = fields.mode;
  message.gateway = fields.gateway;
  message.sender = fields.sender;
  message.charset = MailCharset(fields.code_page);
  message.tls = fields.tls;
  message.login = fields.login;
  message.password = fields.password;
  message.trusted_certificates = fields.trusted_certificates;
  return message;
}

// One mail of the send: its message and the page it is of the send.
struct Mail {
  SmtpMessage message;
  std::string part;
};

// One mail per pager id and part: every part to the first id, then to the next.
std::vector<Mail> MailsOf(const SmtpFields& fields, int cut) {
  std::vector<Mail> mails;
  SmtpMessage message = MessageFor(fields);
  const Delimiters commas = CommaSet();
  const int pagers = ListCount(fields.pager_ids, commas);
  for (int k = 1; k <= pagers; ++k) {
    message.pager_id = ListItem(k, fields.pager_ids, commas);
    if (cut == 0) {
      message.text = fields.message;
      mails.push_back({DatedMail(message), ""});
      continue;
    }
    const int parts = PartCount(fields.message, cut);
    for (int j = 1; j <= parts; ++j) {
      message.text = NumberedPart(fields.message, j, cut, fields.reverse);
      mails.push_back({DatedMail(message), std::to_string(j) + "/" + std::to_string(parts)});
    }
  }
  return mails;
}

std::vector<PlannedPage> PagesOf(const std::vector<Mail>& mails) {
  std::vector<PlannedPage> pages;
  for (const Mail& mail : mails) pages.push_back({OneLine(mail.message.pager_id), mail.part, SmtpPageValues(mail.message)});
  return pages;
}

void SendToEveryPager(const std::vector<Mail>& mails, SendResults& results) {
  SavedWholeScreen screen;  // the status boxes of all the sends go with it
  for (const Mail& mail : mails) SmtpConversation(mail.message, mail.part, results);
}

// The mails of one mail server and waits, in one conversation.
void ResendMails(const std::vector<ResendPage>& pages, SendResults& results) {
  std::vector<SmtpMessage> mails;
  std::vector<std::string> parts;
  std::vector<std::pair<PageAt, PageValues>> dialled;
  for (const ResendPage& page : pages) {
    const std::optional<SmtpMessage> message = SmtpMessageFrom(page.values);
    if (!message) continue;
    mails.push_back(*message);
    parts.push_back(page.part);
    dialled.push_back({{message->pager_id, page.part}, page.values});
  }
  if (mails.empty() || !DialUpBeforeResend(dialled, results)) return;
  SavedWholeScreen screen;
  SmtpBatch(mails, parts, results);
}

}  // namespace

RunOutput SendSmtp(SmtpFields fields, FailedCheck* check) {
  TakeServerSettings(&fields);
  if (const int missing = FirstMissingField(fields); missing != 0) {
    ReportError(missing, missing == MErrBadPort ? ServerDetail(fields.server, fields.port) : std::string());
    FailCheck(check, SmtpCheckItem(missing));
    return RunOutput::Ended(RunEnd::kRefused);
  }
  // The password goes with a login only; one that cannot be read stops the
  // send, since the server would refuse the login.
  if (!fields.login.empty() && !ReadStoredPassword(kSmtpPassValue, MErrSmtpPassUnreadable, &fields.password)) {
    return RunOutput::Ended(RunEnd::kNotSent);
  }
  if (!PartLengthUsable(fields.part_length)) {
    ReportError(MErrBadCut);
    FailCheck(check, kSmtpCut);
    return RunOutput::Ended(RunEnd::kRefused);
  }
  if (!EnsureDialUp(fields.dial_up)) {
    FailCheck(check, kSmtpDialUp);
    return RunOutput::Ended(RunEnd::kNotSent);
  }
  if (fields.ping && !PingHost(fields.server)) {
    ReportError(MErrNoPing);
    FailCheck(check, kSmtpPing);
    return RunOutput::Ended(RunEnd::kNotSent);
  }

  RememberLastUsed(SmtpOptions(), fields);
  SendLog(Summary(fields));
  if (fields.code_page) {
    fields.preamble = ConvertCodePage(fields.preamble, *fields.code_page);
    fields.sign = ConvertCodePage(fields.sign, *fields.code_page);
    fields.message = ConvertCodePage(fields.message, *fields.code_page);
  }
  const std::vector<Mail> mails = MailsOf(fields, CutLength(fields));
  SendResults results(kSmtpVerb, fields.dial_up);
  KeptSend kept(results, PagesOf(mails));
  if (!kept.KeepsOnly()) SendToEveryPager(mails, results);
  return kept.Finish();
}

RunOutput SendSmtp(SmtpFields fields) { return SendSmtp(std::move(fields), nullptr); }

RunOutput SmtpForm() {
  LoadSettings();
  // A person gets the form back after a check that failed, as it was typed.
  TypedDialog typed;
  FailedCheck check;
  for (;;) {
    SmtpFields fields;
    if (!AskSmtpFields(&typed, check.item, &fields)) return {};
    check = {};
    RunOutput output = SendSmtp(std::move(fields), FormsKeepWhatWasTyped() ? &check : nullptr);
    if (!check.failed) return output;
  }
}

Resender SmtpResender() { return {kSmtpVerb, ResendMails, SmtpUnsendable, SmtpConversationKey}; }

}  // namespace velqo
