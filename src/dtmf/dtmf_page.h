// One modem page as the outbox keeps it: the sequence's values as named
// texts, and back. Pure.
#pragma once

#include <optional>

#include "dtmf/dtmf_dial.h"
#include "results/page_values.h"

namespace velqo {

PageValues DtmfPageValues(const DtmfValues& values);
// Nothing when a value is missing or a number is no number.
std::optional<DtmfValues> DtmfValuesFrom(const PageValues& values);

}  // namespace velqo
