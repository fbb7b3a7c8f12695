// What keeps the pages of a send in the outbox while they go: for a first
// send, each page written as in flight before the first byte goes; for a
// sending again, the entries taken for their try. Then, for every page, the
// mark before the step after which it may reach its pager (in the run's
// flight record), and its result written as soon as it is known: gone when
// it was delivered or refused for good, waiting for its next try, or of
// unknown delivery. Whatever ends the run, the record and the entries tell
// what may have happened to each page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outbox/flight_record.h"
#include "outbox/outbox.h"
#include "results/send_results.h"

namespace velqo {

// One page the keeper holds for its try.
struct KeptPage {
  std::string pager_id, part;  // as its result names it
  std::string file;            // its entry; empty when it could not be written
  OutboxEntry entry;           // as it stands on the disk (values sealed)
  int try_number = 1;          // the try this run makes
  bool first_send = false;     // its entry was made in flight by this run
  uint64_t mark = 0;           // its line in the flight record once it may reach its pager
  bool settled = false;
  bool needs_record = false;   // the flight record must outlive the run for it
};

class OutboxKeeper : public PageKeeper {
 public:
  // Keeps `pages` of `outbox`, recorded in `flight`; `log_tries` writes the
  // "Sending again" line before each page's steps.
  OutboxKeeper(Outbox& outbox, FlightRecord& flight, std::vector<KeptPage> pages, bool log_tries);

  void Starting(std::size_t index) override;
  bool Reaching(std::size_t first, std::size_t count, const std::string& command) override;
  void Settle(std::size_t index, PageResult& page) override;

  // True when no page needs the flight record any more.
  bool Done() const;

  const std::vector<KeptPage>& pages() const { return pages_; }

 private:
  KeptPage* Find(std::size_t index, const PageResult& page);
  Fate Write(KeptPage& kept, const PageResult& page);
  Fate Removed(KeptPage& kept, const PageResult& page);
  Fate Stopped(KeptPage& kept, const PageResult& page);

  Outbox& outbox_;
  FlightRecord& flight_;
  std::vector<KeptPage> pages_;
  bool log_tries_;
};

// "Result for 1002 2/3: given up after 24 hours", as the log closes a page.
void LogGivenUp(const OutboxEntry& entry, int hours);

}  // namespace velqo
