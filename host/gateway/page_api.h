// The JSON of the gateway's HTTP API: a page request (POST /v1/pages), the
// answers, and the record of a page (GET /v1/pages/ID). Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page_request.h"

namespace velqo::gateway {

// What the gateway knows of a page it took: one pager id and one message,
// however many parts the route cuts it into.
struct PageRecord {
  std::string id;
  std::string to;
  std::string route;
  // queued, sending, waiting, accepted, sent, refused, unknown, given-up
  std::string state = "queued";
  std::string words;  // what the far end said last, or why the page stands so
  int tries = 0;
  int64_t updated = 0;  // seconds since 1970, UTC
};

struct ParsedPageRequest {
  PageRequest request;
  std::string error;  // set for a body that is no page request
};

// POST /v1/pages: {"to": ["1001", ...] or "1001", "text": "...",
// "route": "snpp"?, "subject": "..."?}.
ParsedPageRequest ParsePageRequest(std::string_view body);

// {"pages": [{"id", "to", "state"}, ...]}
std::string TakenAnswer(const std::vector<PageRecord>& pages);
// {"id", "to", "route", "state", "words", "tries", "updated"}, the time in
// RFC 3339 (UTC).
std::string RecordAnswer(const PageRecord& page);
// {"error": "..."}
std::string ErrorAnswer(std::string_view error);

}  // namespace velqo::gateway
