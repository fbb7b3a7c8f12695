// A message that a caller hands the gateway for one or more pager ids, as
// SNPP's transaction or an HTTP request gives it, before it is routed.
#pragma once

#include <string>
#include <vector>

namespace velqo::gateway {

struct PageRequest {
  std::vector<std::string> pager_ids;
  std::string text;   // UTF-8 as a rule, as the caller sent it
  std::string route;  // empty: the first rule that serves each id
  // What SNPP and the API may add; the routes that have a place for it take it.
  std::string subject;
  std::string caller_id;
  std::string hold;   // SNPP's HOLD: YYMMDDHHMMSS [+/-GMT difference]
  int coverage = -1;  // SNPP's COVErage; -1: none
};

}  // namespace velqo::gateway
