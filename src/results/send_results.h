// The results of one send, collected page by page as its conversations end.
// The form that sends makes one and hands it to each conversation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "results/delivery.h"

namespace velqo {

// What keeps the pages of a send while it goes (the outbox), told as the
// conversations go. Pages are counted in the order their results come, from
// 0 for the first page of the send.
class PageKeeper {
 public:
  virtual ~PageKeeper() = default;
  // Page `index` is about to go: its steps follow.
  virtual void Starting(std::size_t index) = 0;
  // Pages `first` to `first + count - 1` may reach their pagers once the
  // step `command` goes; told before it goes. False when the step must not
  // go: the keeper could not note it, and a run that ended after it could
  // send those pages twice.
  virtual bool Reaching(std::size_t first, std::size_t count, const std::string& command) = 0;
  // What became of page `index`: the keeper does what is left to do with it
  // and says so in its fate.
  virtual void Settle(std::size_t index, PageResult& page) = 0;
};

class SendResults {
 public:
  // The pages of this send go by `route` (its verb), with the dial-up
  // connection brought up first when `dial_up`.
  SendResults(std::string route, bool dial_up) : route_(std::move(route)), dial_up_(dial_up) {}

  // Keeps the result of one page and writes its line to the log, in the
  // tree of the conversation that sent it. `resend` holds what sends it
  // again; empty when it cannot be sent again as it is. A keeper, when
  // there is one, settles the page at once.
  void Add(std::string pager_id, std::string part, PageVerdict verdict, PageValues resend);

  // What sends a page again as this send sent it: `values` and how the
  // send reached the network.
  PageValues Resend(PageValues values) const;

  // Tells the keeper: the page `skip` pages after the next one to be added
  // is about to go (its log line, when the outbox sends it again, comes first).
  void Starting(std::size_t skip = 0);
  // Tells the keeper: the `count` pages from `skip` pages after the next
  // one to be added on may reach their pagers once `command` goes. False
  // when that step must not go (the conversation ends before it, and its
  // pages were not sent).
  bool Reaching(std::size_t skip, std::size_t count, const std::string& command);

  void set_keeper(PageKeeper* keeper) { keeper_ = keeper; }
  const std::string& route() const { return route_; }

  std::vector<PageResult>& pages() { return pages_; }
  const std::vector<PageResult>& pages() const { return pages_; }

 private:
  std::string route_;
  bool dial_up_;
  std::vector<PageResult> pages_;
  PageKeeper* keeper_ = nullptr;
};

// What a page of a send that only keeps its pages comes to (see
// host_interface/outbox_place.h): not sent, yet. Each route hands its pages
// over so, with the values that send them, in place of its conversation.
inline PageVerdict KeptVerdict() { return {Outcome::kNotSent, Cause::kNone, "", ""}; }

// How a one-line send ended when it sent no page: its values were refused
// (an option, or a check of the form), or it stopped before its first page
// (the dial-up or the ping failed, a stored password could not be read).
// A run of the outbox ends kFileError when it could not do its work at all
// (the outbox folder cannot be opened or written, its lock is no file).
enum class RunEnd { kDone, kRefused, kNotSent, kFileError };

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
