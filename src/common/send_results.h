// The results of one send, collected page by page as its conversations end.
// The form that sends makes one and hands it to each conversation.
#pragma once

#include <string>
#include <vector>

#include "common/delivery.h"

namespace velqo {

class SendResults {
 public:
  // The pages of this send go by `route` (its verb), with the dial-up
  // connection brought up first when `dial_up`.
  SendResults(std::string route, bool dial_up) : route_(std::move(route)), dial_up_(dial_up) {}

  // Keeps the result of one page and writes its line to the log, in the
  // tree of the conversation that sent it. `resend` holds what sends it
  // again; empty when it cannot be sent again as it is.
  void Add(std::string pager_id, std::string part, PageVerdict verdict, PageValues resend);

  std::vector<PageResult>& pages() { return pages_; }
  const std::vector<PageResult>& pages() const { return pages_; }

 private:
  std::string route_;
  bool dial_up_;
  std::vector<PageResult> pages_;
};

// What one opening of the plugin did, for a host that asks: the results of
// its pages, and the lines of an outbox listing.
struct RunOutput {
  std::vector<PageResult> pages;
  std::vector<std::string> listing;
  void Append(RunOutput more);
};

// The name of the value that tells a sending again to dial up first.
inline constexpr const char kDialUpValue[] = "dial_up";

}  // namespace velqo
