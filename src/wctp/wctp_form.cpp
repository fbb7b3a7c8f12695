#include "wctp/wctp_form.h"

#include <optional>
#include <vector>

#include "command_line/route_command.h"
#include "dialup/dialup.h"
#include "forms/send_summary.h"
#include "host_interface/host_services.h"
#include "host_interface/msg_ids.h"
#include "host_interface/notices.h"
#include "log/send_log.h"
#include "outbox/keep_undelivered.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "status/status.h"
#include "text/lists.h"
#include "text/whole_number.h"
#include "wctp/wctp_command.h"
#include "wctp/wctp_conversation.h"
#include "wctp/wctp_exchange.h"
#include "wctp/wctp_page.h"

namespace velqo {
namespace {

// The first check that keeps the pages from being sent, in the order they
// are made; none when all pass.
std::optional<int> FirstFailedCheck(const WctpFields& fields) {
  if (fields.url.empty()) return MErrNoWctpUrl;
  if (UrlHasCredentials(fields.url)) return MErrWctpCredentials;
  if (fields.pager_ids.empty()) return MErrNoPagerId;
  if (fields.message.empty()) return MErrNoMessage;
  if (fields.sender_id.empty()) return MErrNoWctpSender;
  if (!IsHttpUrl(fields.url)) return MErrWctpBadUrl;
  if (UrlPort(fields.url) < 1) return MErrBadPort;
  if (!PartLengthUsable(fields.part_length)) return MErrBadCut;
  return std::nullopt;
}

void LogSummary(const WctpFields& fields) {
  SendLog(SummaryLine({.tag = "[WCTP]",
                       .message_opening = "\"",
                       .pager_ids = fields.pager_ids,
                       .message = fields.message,
                       .via = fields.url,
                       .hold = ""}));
}

// A wait in seconds as milliseconds: the default when it is not positive,
// at most the longest wait.
int WaitMs(int seconds, int fallback) {
  if (seconds < 1) seconds = fallback;
  return (seconds < kWctpLongestWaitSeconds ? seconds : kWctpLongestWaitSeconds) * 1000;
}

WctpValues ValuesOf(const WctpFields& fields) {
  WctpValues values;
  values.url = fields.url;
  values.trusted_certificates = fields.trusted_certificates;
  values.connect_timeout_ms = WaitMs(fields.connect_seconds, kWctpDefaultConnectSeconds);
  values.answer_timeout_ms = WaitMs(fields.answer_seconds, kWctpDefaultAnswerSeconds);
  values.operation = fields.transient ? WctpOperation::kSubmitClientMessage : WctpOperation::kSubmitRequest;
  values.version = static_cast<WctpVersion>(fields.version);
  values.doctype = fields.doctype;
  values.sender_id = fields.sender_id;
  // A transient client has no account, so no code to send.
  if (!fields.transient) values.security_code = fields.security_code;
  values.plain_http = fields.plain_http;
  values.pause = fields.timeout;
  return values;
}

// The part length when the message is cut, 0 when it goes whole: a message
// shorter than the part length is not cut.
int CutLength(const WctpFields& fields) {
  if (fields.part_length.empty()) return 0;
  const int cut = WholeNumberOr(fields.part_length, 0);
  return cut <= static_cast<int64_t>(fields.message.size()) ? cut : 0;
}

// One page of the send: a pager id with the message or one of its parts.
struct Page {
  std::string pager_id;
  std::string part;  // "2/3", or "" for a message that goes whole
  std::string text;
};

// All parts to the first id, then all parts to the next.
std::vector<Page> PagesOf(const WctpFields& fields) {
  std::vector<Page> pages;
  const Delimiters commas = CommaSet();
  const int cut = CutLength(fields);
  const int parts = cut == 0 ? 1 : PartCount(fields.message, cut);
  for (int k = 1; k <= ListCount(fields.pager_ids, commas); ++k) {
    const std::string id = ListItem(k, fields.pager_ids, commas);
    if (cut == 0) {
      pages.push_back({id, "", fields.message});
      continue;
    }
    for (int j = 1; j <= parts; ++j) {
      pages.push_back({id, std::to_string(j) + "/" + std::to_string(parts),
                       NumberedPart(fields.message, j, cut, fields.reverse)});
    }
  }
  return pages;
}

// The values of each page's operation: each message named by the time of
// the send and a number that no earlier send took, so that no two runs name
// two messages alike.
std::vector<WctpValues> OperationsOf(const WctpFields& fields, const std::vector<Page>& pages) {
  std::vector<WctpValues> operations;
  if (pages.empty()) return operations;
  WctpValues values = ValuesOf(fields);
  const bool named = values.operation == WctpOperation::kSubmitRequest;
  const platform::LocalTime started = platform::Current().clock->Now();
  const uint32_t first = named ? TakeSerials(kWctpSerialValue, static_cast<uint32_t>(pages.size())) : 0;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    values.recipient_id = pages[n].pager_id;
    values.text = pages[n].text;
    values.message_id = named ? WctpMessageId(started, first + static_cast<uint32_t>(n)) : "";
    operations.push_back(values);
  }
  return operations;
}

std::vector<PlannedPage> Planned(const std::vector<Page>& pages, const std::vector<WctpValues>& operations) {
  std::vector<PlannedPage> planned;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    planned.push_back({pages[n].pager_id, pages[n].part, WctpPageValues(operations[n])});
  }
  return planned;
}

void SendPages(const std::vector<Page>& pages, const std::vector<WctpValues>& operations, SendResults& results) {
  SavedWholeScreen screen;  // the status boxes of all the operations go with it
  // The pages of one carrier go over one connection.
  const std::unique_ptr<platform::HttpKeep> keep = platform::Current().http->KeepConnections();
  bool stopped = false;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    if (stopped) {
      // Esc stopped the send: the rest is not posted, and kept to be sent again.
      results.Add(pages[n].pager_id, pages[n].part, {Outcome::kNotSent, Cause::kAborted, "", ""},
                  WctpPageValues(operations[n]));
      continue;
    }
    stopped = !WctpConversation(operations[n], pages[n].part, results);
  }
}

// A code typed into the form is kept in place of the stored one.
void KeepCode(const std::string& stored, const std::string& typed) {
  if (typed != stored && !SaveSecretSetting(kWctpCodeValue, typed)) ReportError(ProtectionReport(MErrSaveFailed));
}

// The box that asks before a security code goes unencrypted: Cancel first,
// so that a run that takes the first button sends nothing.
bool SendCodeInClear() {
  return ShowBox(0, {GetMsg(MFormTitle), LocalText(MWctpCodeUnencrypted), GetMsg(MCancelButton), GetMsg(MSendButton)},
                 2) == 1;
}

// Where the carrier's URL of the last send is kept (the one-line send's --url).
constexpr const char kLastWctpUrlValue[] = "last_wctp_url";

// A URL with a user name or password is never kept; one kept by an earlier
// build goes.
void ForgetUrlWithCredentials() {
  if (UrlHasCredentials(LoadSetting(kLastWctpUrlValue))) SaveSetting(kLastWctpUrlValue, "");
}

// Says on the error output (where the host has one) that the pages go unencrypted.
void TellPlainHttp(const WctpValues& values) {
  NoticeOnce("the pages go unencrypted over plain http:// to " + values.url +
             (values.security_code.empty() ? std::string() : ", the security code with them (--plain-http)"));
}

}  // namespace

RunOutput SendWctp(WctpFields fields, FailedCheck* check) {
  ForgetUrlWithCredentials();
  if (const std::optional<int> failed = FirstFailedCheck(fields)) {
    ReportError(*failed, *failed == MErrBadPort ? fields.url : std::string());
    FailCheck(check, WctpCheckItem(*failed));
    return RunOutput::Ended(RunEnd::kRefused);
  }
  // A stored security code goes in clear only when that is asked for this send.
  if (IsPlainHttp(fields.url) && !fields.transient && !fields.security_code.empty() && !fields.plain_http) {
    if (!fields.asks) {
      ReportError(MWctpCodeUnencrypted, "--plain-http");
      return RunOutput::Ended(RunEnd::kRefused);
    }
    if (!SendCodeInClear()) return {};
    fields.plain_http = true;
  }
  if (!EnsureDialUp(fields.dial_up)) {
    FailCheck(check, kWctpDialUp);
    return RunOutput::Ended(RunEnd::kNotSent);
  }
  if (fields.ping && !PingHost(UrlHost(fields.url))) {
    ReportError(MErrNoPing);
    FailCheck(check, kWctpPing);
    return RunOutput::Ended(RunEnd::kNotSent);
  }
  RememberLastUsed(WctpOptions(), fields);
  LogSummary(fields);
  const std::vector<Page> pages = PagesOf(fields);
  const std::vector<WctpValues> operations = OperationsOf(fields, pages);
  if (IsPlainHttp(fields.url) && !operations.empty()) TellPlainHttp(operations.front());
  SendResults results(kWctpVerb, fields.dial_up);
  KeptSend kept(results, Planned(pages, operations));
  if (!kept.KeepsOnly()) SendPages(pages, operations, results);
  return kept.Finish();
}

std::string StoredWctpCode() {
  const ProtectedSetting code = LoadProtectedSetting(kWctpCodeValue);
  if (code.unreadable) ReportError(ProtectionReport(MErrWctpCodeUnreadable));
  return code.text;
}

RunOutput WctpForm() {
  LoadSettings();
  std::string stored = StoredWctpCode();
  // A person gets the form back after a check that failed, as it was typed.
  TypedDialog typed;
  FailedCheck check;
  for (;;) {
    WctpFields fields;
    if (!AskWctpFields(stored, &typed, check.item, &fields)) return {};
    KeepCode(stored, fields.security_code);
    stored = fields.security_code;
    fields.asks = true;
    check = {};
    RunOutput output = SendWctp(std::move(fields), FormsKeepWhatWasTyped() ? &check : nullptr);
    if (!check.failed) return output;
  }
}

RunOutput SendWctp(WctpFields fields) { return SendWctp(std::move(fields), nullptr); }

namespace {

// The pages of one carrier (its URL, the certificates trusted and the
// waits) over one connection, one document after another.
void PostAgain(const std::vector<ResendPage>& pages, SendResults& results) {
  std::vector<std::pair<WctpValues, std::string>> posts;
  std::vector<std::pair<PageAt, PageValues>> dialled;
  for (const ResendPage& page : pages) {
    const std::optional<WctpValues> values = WctpValuesFrom(page.values);
    if (!values) continue;
    posts.push_back({*values, page.part});
    dialled.push_back({{values->recipient_id, page.part}, page.values});
  }
  if (posts.empty() || !DialUpBeforeResend(dialled, results)) return;
  SavedWholeScreen screen;
  const std::unique_ptr<platform::HttpKeep> keep = platform::Current().http->KeepConnections();
  for (std::size_t n = 0; n < posts.size(); ++n) {
    // Stopped by a signal: the pages not begun stay as they were.
    if (platform::StopRequested()) return;
    results.Starting();
    if (!WctpConversation(posts[n].first, posts[n].second, results)) return;  // Esc: the rest stay as they were
  }
}

}  // namespace

Resender WctpResender() { return {kWctpVerb, PostAgain, WctpUnsendable, WctpConnectionKey}; }

}  // namespace velqo
