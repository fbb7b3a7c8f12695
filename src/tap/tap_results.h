// What a call to a paging terminal came to, in the terms of every route: a
// report for each page, and the error the user is shown for how the call
// ended. Pure.
#pragma once

#include <cstddef>
#include <optional>

#include "results/delivery.h"
#include "tap/tap_dial.h"

namespace velqo {

// How page `index` of the call fared. A page the terminal did not take on
// its own (NAK past its tries) names its last answer; one that the end of
// the call kept from going names that end: the modem's or the terminal's
// words, a silence, the port, or Esc. A refused logon refuses every page for
// good.
CallReport TapPageReport(const TapCallResult& call, std::size_t index);

// The error text for how the call ended; none when it completed.
std::optional<int> TapEndError(TapCallEnd end);

}  // namespace velqo
