// The results of one send, collected page by page as its conversations end.
// The form that sends makes one and hands it to each conversation.
#pragma once

#include <string>
#include <vector>

#include "results/delivery.h"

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

// What a page of a send that only keeps its pages comes to (see
// host_interface/outbox_place.h): not sent, yet. Each route hands its pages
// over so, with the values that send them, in place of its conversation.
inline PageVerdict KeptVerdict() { return {Outcome::kNotSent, Cause::kNone, "", ""}; }

// How a one-line send ended when it sent no page: its values were refused
// (an option, or a check of the form), or it stopped before its first page
// (the dial-up or the ping failed, a stored password could not be read).
enum class RunEnd { kDone, kRefused, kNotSent };

// What one opening of the plugin did, for a host that asks: the results of
// its pages, the lines of an outbox listing, the lines of a usage text asked
// for, and how a one-line send ended.
struct RunOutput {
  std::vector<PageResult> pages;
  std::vector<std::string> listing;
  std::vector<std::string> usage;
  RunEnd end = RunEnd::kDone;
  // What a one-line send that sent nothing answers.
  static RunOutput Ended(RunEnd end);
  // Adds the pages and lines of `more`. Its end is not taken: only a one-line
  // send says how it ended, as the run's whole answer; a form that refused
  // its values has told the user so in a box.
  void Append(RunOutput more);
};

// The name of the value that tells a sending again to dial up first.
inline constexpr const char kDialUpValue[] = "dial_up";

}  // namespace velqo
