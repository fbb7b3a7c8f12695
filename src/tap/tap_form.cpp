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
// When `begun_only`, the pages the call never began (it ended before their
// first block) get none: they stay as they were.
void Call(TapCall call, const std::vector<CallPage>& pages, SendResults& results, bool begun_only = false) {
  std::vector<TapPage> sent;
  for (const CallPage& page : pages) sent.push_back({page.values.pager_id, page.values.message});
  std::size_t begun = 1;
  call.before_last_block = [&](std::size_t index) { return results.Reaching(index, 1, "last block"); };
  call.before_page = [&](std::size_t index) {
    begun = index + 1;
    results.Starting(index);
  };
  TapCallResult result;
  {
    const SavedWholeScreen screen;
    result = TapDial(call, sent);
    if (const std::optional<int> error = TapEndError(result.end)) {
      ReportError(*error, result.end == TapCallEnd::kLogonRefused ? TapPasswordDetail() : std::string());
    }
  }
  for (std::size_t i = 0; i < pages.size() && (!begun_only || i < begun); ++i) {
    results.Add(pages[i].values.pager_id, pages[i].part, CallVerdict(TapPageReport(result, i)),
                TapPageValues(pages[i].values));
  }
}

std::vector<PlannedPage> Planned(const std::vector<CallPage>& pages) {
  std::vector<PlannedPage> planned;
  for (const CallPage& page : pages) planned.push_back({page.values.pager_id, page.part, TapPageValues(page.values)});
  return planned;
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
  KeptSend kept(results, Planned(pages));
  if (!pages.empty() && !kept.KeepsOnly()) Call(*CallOf(*shared.values), pages, results);
  return kept.Finish();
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

namespace {

// The pages of one COM port and number, in one call.
void CallAgain(const std::vector<ResendPage>& pages, SendResults& results) {
  std::vector<CallPage> call_pages;
  std::optional<TapCall> call;
  for (const ResendPage& page : pages) {
    const std::optional<TapValues> values = TapValuesFrom(page.values);
    if (!values || (!call && !(call = CallOf(*values)))) continue;
    call_pages.push_back({*values, page.part});
  }
  if (!call || call_pages.empty()) return;
  results.Starting();
  Call(*call, call_pages, results, true);
}

std::string TapUnsendable(const PageValues& page) {
  if (std::string problem = TapValuesProblem(page); !problem.empty()) return problem;
  const TapValues values = *TapValuesFrom(page);
  if (values.com_port < 1) return "COM port " + std::to_string(values.com_port) + " is none";
  if (!CallOf(values)) return "no line takes speed " + std::to_string(values.speed) + " framed " + values.framing;
  if (values.phone.empty()) return "no phone number";
  return "";
}

// What pages share one call by: the port, the number and how the call goes.
std::string TapCallKey(const PageValues& page) {
  const std::optional<TapValues> values = TapValuesFrom(page);
  if (!values) return "";
  return std::to_string(values->com_port) + "\n" + values->phone + "\n" + std::to_string(values->dial_mode) + "\n" +
         values->init + "\n" + values->password + "\n" + std::to_string(values->speed) + "\n" + values->framing +
         "\n" + std::to_string(values->timeout);
}

}  // namespace

Resender TapResender() { return {kTapVerb, CallAgain, TapUnsendable, TapCallKey}; }

}  // namespace velqo
