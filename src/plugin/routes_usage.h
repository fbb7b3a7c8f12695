// The usage of the one-line sends of every route, and the refusal of a verb
// that names none: they list the rows of the route table.
#pragma once

#include <string>
#include <vector>

#include "results/send_results.h"

namespace velqo {

// The usage of the one-line sends of every route.
std::vector<std::string> RoutesUsage();

// The error box of a verb that names no route, above the usage of them all.
RunOutput RefuseRoute(const std::string& verb);

}  // namespace velqo
