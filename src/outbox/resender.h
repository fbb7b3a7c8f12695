// How the outbox sends the pages of one route again: the route's own
// conversations, given the values each page was kept with.
#pragma once

#include <string>
#include <vector>

#include "results/page_values.h"
#include "results/send_results.h"

namespace velqo {

// One page to send again: its values with their secrets opened.
struct ResendPage {
  std::string pager_id;
  std::string part;  // "2/3", "repeat 2/5", or ""
  PageValues values;
};

struct Resender {
  const char* route = nullptr;  // the route's verb
  // Sends the pages, which share one conversation (one call, one
  // connection) where the route can: results.Starting before each page's
  // steps, and each page's result added in the order given. A page whose
  // values make no page of this route, or a conversation that ends early,
  // leaves the pages not yet begun without a result: they stay as they were.
  void (*resend)(const std::vector<ResendPage>& pages, SendResults& results) = nullptr;
  // Why a page kept with these values could never be sent by this route (a
  // value missing, a number that is none, a value no form takes); "" when it
  // can. Secret values are given sealed.
  std::string (*unsendable)(const PageValues& values) = nullptr;
  // What a page shares its conversation with others by (the peer, the login
  // and the options): pages of one key go in one conversation.
  std::string (*conversation)(const PageValues& values) = nullptr;
};
using Resenders = std::vector<Resender>;

}  // namespace velqo
