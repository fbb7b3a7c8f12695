// The fields that the forms of the modem routes cannot do without.
#pragma once

#include <optional>
#include <string>

#include "host_interface/msg_ids.h"

namespace velqo {

// The error of the first required field of a modem form that is empty, in
// the order they are checked: pager ids, phone, COM port, message.
template <typename Fields>
std::optional<int> MissingModemField(const Fields& fields) {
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

}  // namespace velqo
