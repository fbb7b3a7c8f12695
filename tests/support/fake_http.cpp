/*
 * Plays the HTTP client from a queue: tests fill it through Answer and Fail, and Post keeps each
 * request, then takes the oldest result, or makes up a failed connect when none is left.
 */
#include "support/fake_http.h"

#include <utility>

namespace velqo::testing {

platform::HttpResult FakeHttp::Post(const platform::HttpRequest& request) {
  requests.push_back(request);
  if (results.empty()) {
    platform::HttpResult failed;
    failed.outcome = platform::HttpOutcome::kConnectFailed;
    failed.detail = "no result queued";
    return failed;
  }
  platform::HttpResult next = std::move(results.front());
  results.pop_front();
  // A result that got as far as the body asks before it, as a client does.
  const bool reached = next.outcome == platform::HttpOutcome::kAnswered ||
                       next.outcome == platform::HttpOutcome::kLostAfterSending ||
                       next.outcome == platform::HttpOutcome::kNoAnswer;
  // The queued result is already taken off here, so a request held back by its callback uses it up
  // too. An unset callback counts as consent, and a result that stopped earlier, such as a failed
  // connect, leaves the callback unasked.
  if (reached && request.before_body && !request.before_body()) {
    platform::HttpResult held;
    held.outcome = platform::HttpOutcome::kHeldBack;
    held.detail = "held back";
    return held;
  }
  return next;
}

void FakeHttp::Answer(int status, std::string body) {
  platform::HttpResult answered;
  answered.outcome = platform::HttpOutcome::kAnswered;
  answered.status = status;
  answered.body = std::move(body);
  results.push_back(std::move(answered));
}

void FakeHttp::Fail(platform::HttpOutcome outcome) {
  platform::HttpResult failed;
  failed.outcome = outcome;
  failed.detail = "failed by the test";
  results.push_back(std::move(failed));
}

}  // namespace velqo::testing
