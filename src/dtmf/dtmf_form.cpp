#include "dtmf/dtmf_form.h"

#include <optional>
#include <string>
#include <vector>

#include "command_line/route_command.h"
#include "dtmf/dtmf_command.h"
#include "dtmf/dtmf_dial.h"
#include "dtmf/dtmf_page.h"
#include "dtmf/keyed_digits.h"
#include "forms/required_fields.h"
#include "forms/send_summary.h"
#include "host_interface/host_services.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/keep_undelivered.h"
#include "platform/platform.h"
#include "status/error_detail.h"
#include "status/status.h"
#include "text/lists.h"
#include "text/whole_number.h"

namespace velqo {
namespace {

// The values of one sequence, converted in the order the dialling needs
// them; empty when a field that must hold a number does not, with the label
// of the first such field in `unreadable`.
std::optional<DtmfValues> ReadDialValues(const DtmfFields& fields, const std::string& pager_id, int* unreadable) {
  const std::optional<std::string> message = KeyedDigits(fields.message);
  const std::optional<int32_t> timeout = ReadWholeNumber(fields.timeout);
  const std::optional<std::string> id = KeyedDigits(pager_id);
  const std::optional<int32_t> com_port = ReadWholeNumber(fields.com_port);
  const std::optional<std::string> phone = KeyedDigits(fields.phone);
  const struct {
    bool read;
    int label;
  } read[] = {{message.has_value(), MMessageBox},
              {timeout.has_value(), MTimeoutLabel},
              {id.has_value(), MPagerIdLabel},
              {com_port.has_value(), MPortLabel},
              {phone.has_value(), MPhoneLabel}};
  for (const auto& field : read) {
    if (!field.read) {
      *unreadable = field.label;
      return std::nullopt;
    }
  }
  return DtmfValues{*id, *phone, *com_port, *message, *timeout, fields.pulse ? 1 : 2, fields.init};
}

void ApplyDefaults(DtmfFields* fields) {
  if (fields->init.empty()) fields->init = kDtmfDefaultInit;
  if (fields->timeout.empty()) fields->timeout = kDtmfDefaultTimeout;
}

// The ids from `first` on, none of them dialled: the values could not be
// read, so none of them can be sent as typed, now or later.
void NoneOfTheRest(const DtmfFields& fields, int first, SendResults& results) {
  for (int i = first; i <= ListCount(fields.pager_ids, CommaSet()); ++i) {
    results.Add(ListItem(i, fields.pager_ids, CommaSet()), "", {Outcome::kNotSent, Cause::kNotANumber, "", ""}, {});
  }
}

// One id's sequence, between its own screen save and restore (restored also
// when something is thrown); false when the fields hold no numbers to dial.
bool DialOne(const DtmfFields& fields, const std::string& pager_id, SendResults& results) {
  const SavedWholeScreen screen;
  int unreadable = MMessageBox;
  const std::optional<DtmfValues> values = ReadDialValues(fields, pager_id, &unreadable);
  if (!values) {
    ReportError(MErrNotANumber, FieldDetail(unreadable));
    return false;
  }
  const auto before_message = [&] { return results.Reaching(0, 1, "message"); };
  results.Add(values->pager_id, "", DialVerdict(DtmfDial(*values, before_message)), DtmfPageValues(*values));
  return true;
}

// The pages the send will dial: each id up to the first whose values do not
// read (that one, and those after it, are not dialled and not kept).
std::vector<PlannedPage> PagesOf(const DtmfFields& fields) {
  std::vector<PlannedPage> pages;
  const int count = ListCount(fields.pager_ids, CommaSet());
  for (int i = 1; i <= count; ++i) {
    int unreadable = MMessageBox;
    const std::string id = ListItem(i, fields.pager_ids, CommaSet());
    const std::optional<DtmfValues> values = ReadDialValues(fields, id, &unreadable);
    if (!values) break;
    pages.push_back({values->pager_id, "", DtmfPageValues(*values)});
  }
  return pages;
}

void DialEveryId(const DtmfFields& fields, SendResults& results) {
  const int count = ListCount(fields.pager_ids, CommaSet());
  for (int i = 1; i <= count; ++i) {
    // A field that is no number is the same mistake for every id that would
    // follow (or a mistyped id), so it is reported once and the form ends.
    if (!DialOne(fields, ListItem(i, fields.pager_ids, CommaSet()), results)) {
      NoneOfTheRest(fields, i, results);
      return;
    }
  }
}

}  // namespace

RunOutput SendDtmf(DtmfFields fields, FailedCheck* check) {
  if (const std::optional<int> missing = MissingModemField(fields)) {
    ReportError(*missing);
    FailCheck(check, DtmfCheckItem(*missing));
    return RunOutput::Ended(RunEnd::kRefused);
  }
  RememberLastUsed(DtmfOptions(), fields);
  SendLog(SummaryLine({.tag = "[DTMF]",
                       .message_opening = "\"",
                       .pager_ids = fields.pager_ids,
                       .message = fields.message,
                       .via = fields.phone,
                       .hold = "",  // the modem route has no hold time
                       .hold_closing = ""}));
  ApplyDefaults(&fields);
  SendResults results(kDtmfVerb, false);
  KeptSend kept(results, PagesOf(fields));
  if (!kept.KeepsOnly()) DialEveryId(fields, results);
  return kept.Finish();
}

RunOutput SendDtmf(DtmfFields fields) { return SendDtmf(std::move(fields), nullptr); }

RunOutput DtmfForm() {
  // A person gets the form back after a check that failed, as it was typed.
  TypedDialog typed;
  FailedCheck check;
  for (;;) {
    DtmfFields fields;
    if (!AskDtmfFields(&typed, check.item, &fields)) return {};
    check = {};
    RunOutput output = SendDtmf(std::move(fields), FormsKeepWhatWasTyped() ? &check : nullptr);
    if (!check.failed) return output;
  }
}

namespace {

void DialAgain(const std::vector<ResendPage>& pages, SendResults& results) {
  for (const ResendPage& page : pages) {
    // Stopped by a signal: the pages not begun stay as they were.
    if (platform::StopRequested()) return;
    const std::optional<DtmfValues> values = DtmfValuesFrom(page.values);
    if (!values) continue;
    results.Starting();
    const SavedWholeScreen screen;
    const DialReport report = DtmfDial(*values, [&] { return results.Reaching(0, 1, "message"); });
    results.Add(values->pager_id, page.part, DialVerdict(report), page.values);
  }
}

}  // namespace

Resender DtmfResender() { return {kDtmfVerb, DialAgain, DtmfUnsendable, DtmfCallKey}; }

}  // namespace velqo
