// One modem page as the outbox keeps it: the sequence's values as named
// texts, and back. Pure.
#pragma once

#include <optional>
#include <string>

#include "dtmf/dtmf_dial.h"
#include "results/page_values.h"

namespace velqo {

PageValues DtmfPageValues(const DtmfValues& values);
// Nothing when a value is missing or a number is no number.
std::optional<DtmfValues> DtmfValuesFrom(const PageValues& values);
// Why kept values make no page that could ever be dialled; "" when they do.
std::string DtmfUnsendable(const PageValues& values);
// What pages share one call by: every page dials a call of its own.
std::string DtmfCallKey(const PageValues& values);

}  // namespace velqo
