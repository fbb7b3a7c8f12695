// What became of one WCTP page, worked out from how its exchange ended, for
// the results of its send; and the carrier's answer in the words that the
// status box and the log show. Pure.
#pragma once

#include <string>

#include "results/delivery.h"
#include "wctp/wctp_exchange.h"

namespace velqo {

// The verdict of a page whose operation is `command` ("SubmitRequest"):
//   accepted          a success 200-299, with the carrier's code and words
//   refused for good  a failure 300-599 (the request, its content, the
//                     message itself), with its code and words
//   not sent          a failure from 600 up, with its code and words; an HTTP
//                     status other than 200 ("HTTP 500"); no connection, or a
//                     time-out before the body was sent; a certificate that
//                     does not check out; a URL or certificates file that
//                     cannot be used
//   unknown           the connection lost, or no whole answer in time, after
//                     the body was sent; an HTTP 200 whose answer does not
//                     read clearly (its first words)
PageVerdict WctpVerdict(const WctpResult& result, const std::string& command);

// How the exchange ended, on one line of CP866: the carrier's code and words
// ("200 Accepted - Message queued"), "HTTP 500", "HTTP 200 without a WCTP
// answer: ...", or why no answer came with the HTTP library's words
// ("No connection: ...").
std::string WctpAnswerText(const WctpResult& result);

// True when an answer came (of any HTTP status); false when the exchange
// ended without one.
bool WctpAnswered(const WctpResult& result);

}  // namespace velqo
