// The words of outcomes and causes, as files and reports for other programs
// write them: "refused-temporary", "no-reply". They never change, since kept
// pages and the hosts that read reports rely on them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "results/delivery.h"

namespace velqo {

std::string OutcomeWord(Outcome outcome);
std::string CauseWord(Cause cause);

// The outcome or cause a word names; nothing for a word that names none.
std::optional<Outcome> OutcomeOfWord(std::string_view word);
std::optional<Cause> CauseOfWord(std::string_view word);

}  // namespace velqo
