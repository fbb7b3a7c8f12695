// `velqo serve`: the paging gateway's command (README, "The paging gateway").
#pragma once

#include <string>
#include <vector>

namespace velqo::gateway {

// The arguments after "serve"; the exit status.
int ServeMain(const std::vector<std::string>& args, const std::string& program);

}  // namespace velqo::gateway
