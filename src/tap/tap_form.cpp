#include "tap/tap_form.h"

#include <optional>
#include <string>
#include <vector>

#include "command_line/route_command.h"
#include "forms/required_fields.h"
#include "forms/send_summary.h"
#include "host_interface/host_services.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/keep_undelivered.h"
#include "settings/settings.h"
#include "status/error_detail.h"
#include "status/status.h"
#include "tap/line_framing.h"
#include "tap/tap_blocks.h"
#include "tap/tap_command.h"
#include "tap/tap_dial.h"
#include "tap/tap_page.h"
#include "tap/tap_results.h"
#include "tap/tap_settings.h"
#include "text/lists.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

// The line a call runs on: a positive speed and a framing such as 7E1.
std::optional<platform::LineSettings> LineOf(int32_t speed, const std::string& framing) {
  if (speed <= 0) return std::nullopt;
  return ParseFraming(framing, static_cast<uint32_t>(speed));
}

// The values every page of the send shares; none when a field holds what
// no call can use, with the error that says so.
struct Shared {
  std::optional<TapValues> values;
  int error = 0;
};

Shared ReadShared(const TapFields& fields) {
  const std::optional<int32_t> com_port = ReadWholeNumber(fields.com_port);
  const std::optional<int32_t> timeout = ReadWholeNumber(fields.timeout);
  if (!com_port || !timeout) return {std::nullopt, MErrNotANumber};
  const std::optional<int32_t> speed = ReadWholeNumber(fields.speed);
  if (!speed || !LineOf(*speed, fields.framing)) return {std::nullopt, MErrBadLine};
  if (!ValidTapPassword(fields.password)) return {std::nullopt, MErrBadTapPassword};
  if (!PartLengthUsable(fields.part_length)) return {std::nullopt, MErrBadCut};
  TapValues values;
  values.phone = fields.phone;
  values.com_port = *com_port;
  values.dial_mode = fields.pulse ? 1 : 2;
  values.init = fields.init;
  values.password = fields.password;
  values.speed = *speed;
  values.framing = fields.framing;
  values.timeout = *timeout;
  return {values, 0};
}

// One page of the call, and what names it in the results.
struct CallPage {
  TapValues values;
  std::string part;  // "2/3", or "" for a message that is not cut
};

// A page for every id, for each part in the order of sending: every pager
// gets the first part to go before any gets the next.
std::vector<CallPage> PagesOf(const TapFields& fields, const TapValues& shared) {
  std::vector<std::string> ids;
  for (int i = 1; i <= ListCount(fields.pager_ids, CommaSet()); ++i) ids.push_back(ListItem(i, fields.pager_ids, CommaSet()));
  std::vector<std::pair<std::string, std::string>> texts;  // part, text
  const std::optional<int32_t> cut = ReadWholeNumber(fields.part_length);
  if (cut && *cut <= static_cast<int64_t>(fields.message.size())) {
    const int parts = PartCount(fields.message, *cut);
    for (int j = 1; j <= parts; ++j) {
      texts.emplace_back(std::to_string(j) + "/" + std::to_string(parts),
                         NumberedPart(fields.message, j, *cut, fields.reverse));
    }
  } else {
    texts.emplace_back("", fields.message);
  }
  std::vector<CallPage> pages;
  for (const auto& [part, text] : texts) {
    for (const std::string& id : ids) {
      CallPage page{shared, part};
      page.values.pager_id = id;
      page.values.message = text;
      pages.push_back(std::move(page));
    }
  }
  return pages;
}

// What a call needs besides its pages; none when the values hold a line no
// call can use.
std::optional<TapCall> CallOf(const TapValues& values) {
  const std::optional<platform::LineSettings> line = LineOf(values.speed, values.framing);
  if (!line) return std::nullopt;
  TapCall call;
  call.com_port = values.com_port;
  call.phone = values.phone;
  call.dial_mode = values.dial_mode;
  call.init = values.init;
  call.password = values.password;
  call.line = *line;
  call.status_pause_ms = values.timeout;
  call.timers = StoredTapTimers();
  return call;
}

// One call for all the pages, between its own screen save and restore; how it
// ended is reported once the modem has hung up, then each page's result.
void Call(const TapCall& call, const std::vector<CallPage>& pages, SendResults& results) {
  std::vector<TapPage> sent;
  for (const CallPage& page : pages) sent.push_back({page.values.pager_id, page.values.message});
  TapCallResult result;
  {
    const SavedWholeScreen screen;
    result = TapDial(call, sent);
    if (const std::optional<int> error = TapEndError(result.end)) {
      ReportError(*error, result.end == TapCallEnd::kLogonRefused ? TapPasswordDetail() : std::string());
    }
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    results.Add(pages[i].values.pager_id, pages[i].part, CallVerdict(TapPageReport(result, i)),
                TapPageValues(pages[i].values));
  }
}

// Every empty field that has a default gets it, as the dialog's edits do.
void ApplyTapDefaults(TapFields* fields) {
  const struct {
    std::string* field;
    const char* text;
  } defaults[] = {{&fields->timeout, kTapDefaultTimeout},
                  {&fields->init, kTapDefaultInit},
                  {&fields->speed, kTapDefaultSpeed},
                  {&fields->framing, kTapDefaultFraming}};
  for (const auto& d : defaults) {
    if (d.field->empty()) *d.field = d.text;
  }
}

// The item of the field that a check's error names.
int CheckedItem(int error, const TapFields& fields) {
  switch (error) {
    case MErrNoPagerId: return kTapPagerIds;
    case MErrNoPhone: return kTapPhone;
    case MErrNoComPort: return kTapComPort;
    case MErrNoMessage: return kTapMessage;
    case MErrNotANumber: return ReadWholeNumber(fields.com_port) ? kTapTimeout : kTapComPort;
    case MErrBadLine: return ReadWholeNumber(fields.speed) ? kTapFraming : kTapSpeed;
    case MErrBadTapPassword: return kTapPassword;
    case MErrBadCut: return kTapCut;
    default: return -1;
  }
}

}  // namespace

RunOutput SendTap(TapFields fields, FailedCheck* check) {
  if (const std::optional<int> missing = MissingModemField(fields)) {
    ReportError(*missing);
    FailCheck(check, CheckedItem(*missing, fields));
    return RunOutput::Ended(RunEnd::kRefused);
  }
  ApplyTapDefaults(&fields);
  const Shared shared = ReadShared(fields);
  if (!shared.values) {
    ReportError(shared.error);
    FailCheck(check, CheckedItem(shared.error, fields));
    return RunOutput::Ended(RunEnd::kRefused);
  }
  RememberLastUsed(TapOptions(), fields);
  SendLog(SummaryLine({.tag = "[TAP]",
                       .message_opening = "\"",
                       .pager_ids = fields.pager_ids,
                       .message = fields.message,
                       .via = fields.phone,
                       .hold = "",  // the modem route has no hold time
                       .hold_closing = ""}));
  SendResults results(kTapVerb, false);
  const std::vector<CallPage> pages = PagesOf(fields, *shared.values);
  if (!pages.empty()) Call(*CallOf(*shared.values), pages, results);
  return FinishSend(results);
}

RunOutput TapForm() {
  const ProtectedSetting stored = LoadProtectedSetting(kTapPassValue);
  if (stored.unreadable) ReportError(ProtectionReport(MErrTapPassUnreadable));
  // A person gets the form back after a check that failed, as it was typed.
  TypedDialog typed;
  FailedCheck check;
  for (;;) {
    TapFields fields;
    if (!AskTapFields(stored.text, &typed, check.item, &fields)) return {};
    check = {};
    RunOutput output = SendTap(std::move(fields), FormsKeepWhatWasTyped() ? &check : nullptr);
    if (!check.failed) return output;
  }
}

RunOutput SendTap(TapFields fields) { return SendTap(std::move(fields), nullptr); }

bool ResendTap(const PageValues& page, const std::string& part, SendResults& results) {
  const std::optional<TapValues> values = TapValuesFrom(page);
  if (!values) return false;
  const std::optional<TapCall> call = CallOf(*values);
  if (!call) return false;
  Call(*call, {{*values, part}}, results);
  return true;
}

}  // namespace velqo
