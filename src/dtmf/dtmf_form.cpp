#include "dtmf/dtmf_form.h"

#include <optional>
#include <string>

#include "common/lists.h"
#include "common/send_log.h"
#include "common/send_summary.h"
#include "common/status.h"
#include "common/whole_number.h"
#include "dtmf/dtmf_dial.h"
#include "dtmf/keyed_digits.h"
#include "plugin/host_services.h"
#include "plugin/msg_ids.h"

namespace velqo {
namespace {

// The first required field that is empty, in the order they are checked.
std::optional<int> MissingField(const DtmfFields& fields) {
  const struct {
    const std::string& text;
    int error;
  } required[] = {{fields.pager_ids, MErrNoPagerId},
                  {fields.phone, MErrNoPhone},
                  {fields.com_port, MErrNoComPort},
                  {fields.message, MErrNoMessage}};
  for (const auto& field : required) {
    if (field.text.empty()) return field.error;
  }
  return std::nullopt;
}

// The values of one sequence, converted in the order the dialling needs
// them; empty when a field that must hold a number does not.
std::optional<DtmfValues> ReadDialValues(const DtmfFields& fields, const std::string& pager_id) {
  const std::optional<std::string> message = KeyedDigits(fields.message);
  const std::optional<int32_t> timeout = ReadWholeNumber(fields.timeout);
  const std::optional<std::string> id = KeyedDigits(pager_id);
  const std::optional<int32_t> com_port = ReadWholeNumber(fields.com_port);
  const std::optional<std::string> phone = KeyedDigits(fields.phone);
  if (!message || !timeout || !id || !com_port || !phone) return std::nullopt;
  return DtmfValues{*id, *phone, *com_port, *message, *timeout, fields.pulse ? 1 : 2, fields.init};
}

void ApplyDefaults(DtmfFields* fields) {
  if (fields->init.empty()) fields->init = kDtmfDefaultInit;
  if (fields->timeout.empty()) fields->timeout = kDtmfDefaultTimeout;
}

}  // namespace

void SendDtmf(DtmfFields fields) {
  if (const std::optional<int> missing = MissingField(fields)) {
    ReportError(*missing);
    return;
  }
  SendLog(SummaryLine({.tag = "[DTMF]",
                       .message_opening = "\"",
                       .pager_ids = fields.pager_ids,
                       .message = fields.message,
                       .via = fields.phone,
                       .hold = "",  // the modem route has no hold time
                       .hold_closing = ""}));
  ApplyDefaults(&fields);

  const int count = ListCount(fields.pager_ids, CommaSet());
  for (int i = 1; i <= count; ++i) {
    // Restored at the end of each pass, also when something is thrown.
    const SavedWholeScreen screen;
    const std::optional<DtmfValues> values = ReadDialValues(fields, ListItem(i, fields.pager_ids, CommaSet()));
    // A field that is no number is the same mistake for every id that would
    // follow (or a mistyped id), so it is reported once and the form ends.
    if (!values) {
      ReportError(MErrNotANumber);
      return;
    }
    DtmfDial(*values);
  }
}

void DtmfForm() {
  DtmfFields fields;
  if (!AskDtmfFields(&fields)) return;
  SendDtmf(std::move(fields));
}

}  // namespace velqo
