#include "snpp/snpp_form.h"

#include <optional>
#include <string>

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
#include "snpp/snpp_command.h"
#include "snpp/snpp_conversation.h"
#include "snpp/snpp_page.h"
#include "status/error_detail.h"
#include "status/status.h"
#include "text/code_page.h"
#include "text/lists.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

// The first check that keeps the page from being sent, in the order they are
// made; none when all pass.
std::optional<int> FirstFailedCheck(const SnppFields& fields) {
  if (fields.server.empty()) return MErrNoSnppServer;
  if (fields.pager_ids.empty()) return MErrNoPagerId;
  if (fields.message.empty()) return MErrNoMessage;
  if (!PartLengthUsable(fields.part_length)) return MErrBadCut;
  // The server takes the word after the name as its password; a line break
  // would go as a blank.
  if (fields.login.find_first_of(" \t\r\n") != std::string::npos) return MErrLoginBlank;
  // No connection could be made: the page would wait in the outbox for nothing.
  if (!PortUsable(fields.port)) return MErrBadPort;
  return std::nullopt;
}

void LogSummary(const SnppFields& fields) {
  SendLog(SummaryLine({.tag = "[SMPP]",
                       .message_opening = "\" ",
                       .pager_ids = fields.pager_ids,
                       .message = fields.message,
                       .via = fields.server,
                       .hold = fields.hold_until,
                       .hold_closing = " )."}));
}

void ConvertTexts(SnppFields* fields) {
  if (!fields->code_page) return;
  for (std::string* text : {&fields->preamble, &fields->sign, &fields->message}) {
    *text = ConvertCodePage(*text, *fields->code_page);
  }
}

SnppValues ConversationValues(const SnppFields& fields) {
  SnppValues values;
  values.pager_ids = fields.pager_ids;
  values.host = fields.server;
  values.port = fields.port;
  values.hold_until = fields.hold_until;
  values.coverage = fields.coverage;
  values.subject = fields.subject;
  values.timeout = fields.timeout;
  values.password = fields.password;
  values.caller_id = fields.caller_id;
  values.preamble = fields.preamble;
  values.sign = fields.sign;
  values.login = fields.login;
  values.login_password = fields.login_password;
  values.wait_seconds = fields.wait_seconds;
  values.queue = fields.queue;
  return values;
}

std::string Numbered(int j, int n) { return std::to_string(j) + "/" + std::to_string(n); }

// One conversation of the send: its values and the page it is of the send.
struct Conversation {
  SnppValues values;
  std::string part;
};

// One conversation per part, or per repeat.
std::vector<Conversation> ConversationsOf(const SnppFields& fields) {
  std::vector<Conversation> conversations;
  SnppValues values = ConversationValues(fields);
  const std::optional<int32_t> cut = ReadWholeNumber(fields.part_length);
  if (cut && *cut <= static_cast<int64_t>(fields.message.size())) {
    const int parts = PartCount(fields.message, *cut);
    for (int j = 1; j <= parts; ++j) {
      values.text = NumberedPart(fields.message, j, *cut, fields.reverse);
      conversations.push_back({values, Numbered(j, parts)});
    }
    return conversations;
  }
  values.text = fields.message;
  for (int32_t n = 1; n <= fields.repeats; ++n) {
    conversations.push_back({values, fields.repeats > 1 ? "repeat " + Numbered(n, fields.repeats) : ""});
  }
  return conversations;
}

// Every page of the send, one per id of each conversation, in the order of their results.
std::vector<PlannedPage> PagesOf(const std::vector<Conversation>& conversations) {
  std::vector<PlannedPage> pages;
  for (const Conversation& conversation : conversations) {
    for (const std::string& id : SnppPagerIds(conversation.values)) {
      SnppValues page = conversation.values;
      page.pager_ids = id;
      pages.push_back({id, conversation.part, SnppPageValues(page)});
    }
  }
  return pages;
}

void SendAll(const std::vector<Conversation>& conversations, SendResults& results) {
  SavedWholeScreen screen;
  for (const Conversation& conversation : conversations) SnppConversation(conversation.values, conversation.part, results);
}

// The pages of one server, login and waits, in one conversation.
void ResendPages(const std::vector<ResendPage>& pages, SendResults& results) {
  std::vector<SnppPage> batch;
  std::vector<std::pair<PageAt, PageValues>> dialled;
  for (const ResendPage& page : pages) {
    const std::optional<SnppValues> values = SnppValuesFrom(page.values);
    if (!values) continue;
    batch.push_back({*values, page.part, page.values});
    dialled.push_back({{values->pager_ids, page.part}, page.values});
  }
  if (batch.empty() || !DialUpBeforeResend(dialled, results)) return;
  SavedWholeScreen screen;
  SnppBatch(batch, results);
}

}  // namespace

RunOutput SendSnpp(SnppFields fields, FailedCheck* check) {
  if (const std::optional<int> failed = FirstFailedCheck(fields)) {
    ReportError(*failed, *failed == MErrBadPort ? ServerDetail(fields.server, fields.port) : std::string());
    FailCheck(check, SnppCheckItem(*failed));
    return RunOutput::Ended(RunEnd::kRefused);
  }
  if (!EnsureDialUp(fields.dial_up)) {
    FailCheck(check, kSnppDialUp);
    return RunOutput::Ended(RunEnd::kNotSent);
  }
  if (fields.ping && !PingHost(fields.server)) {
    ReportError(MErrNoPing);
    FailCheck(check, kSnppPing);
    return RunOutput::Ended(RunEnd::kNotSent);
  }
  RememberLastUsed(SnppOptions(), fields);
  LogSummary(fields);
  ConvertTexts(&fields);
  const std::vector<Conversation> conversations = ConversationsOf(fields);
  SendResults results(kSnppVerb, fields.dial_up);
  KeptSend kept(results, PagesOf(conversations));
  if (!kept.KeepsOnly()) SendAll(conversations, results);
  return kept.Finish();
}

RunOutput SendSnpp(SnppFields fields) { return SendSnpp(std::move(fields), nullptr); }

RunOutput SnppForm() {
  LoadSettings();
  // The user learns that the stored login password is lost before the form
  // opens without it, so that it can be typed in.
  const ProtectedSetting login_password = LoadProtectedSetting(kSnppLoginPassValue);
  if (login_password.unreadable) ReportError(ProtectionReport(MErrLoginPassUnreadable));
  // A person gets the form back after a check that failed, as it was typed.
  TypedDialog typed;
  FailedCheck check;
  for (;;) {
    SnppFields fields;
    if (!AskSnppFields(login_password.text, &typed, check.item, &fields)) return {};
    check = {};
    RunOutput output = SendSnpp(std::move(fields), FormsKeepWhatWasTyped() ? &check : nullptr);
    if (!check.failed) return output;
  }
}

Resender SnppResender() { return {kSnppVerb, ResendPages, SnppUnsendable, SnppConversationKey}; }

}  // namespace velqo
