// An HTTP client that posts nothing: it keeps each request and hands back the
// results that the test queued, in order.
#pragma once

#include <deque>
#include <vector>

#include "platform/http_client.h"

namespace velqo::testing {

class FakeHttp : public platform::HttpClient {
 public:
  platform::HttpResult Post(const platform::HttpRequest& request) override;

  // An answer with this status and body.
  void Answer(int status, std::string body);
  // A result without an answer (a failed connect, a time-out ...).
  void Fail(platform::HttpOutcome outcome);

  std::vector<platform::HttpRequest> requests;
  // Taken in order; when none is left, the connect fails.
  std::deque<platform::HttpResult> results;
};

}  // namespace velqo::testing
