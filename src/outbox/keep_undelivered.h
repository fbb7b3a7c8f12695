// A first send kept in the outbox from before its first byte goes: every
// page of it waits there as in flight, each leaves it as soon as it is
// delivered or refused for good, and each other one stays for sending again.
// What ends the run early (a kill, a crash) leaves every page either waiting
// (surely not sent) or of unknown delivery (it may have arrived).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outbox/flight_record.h"
#include "outbox/outbox.h"
#include "outbox/page_keeper.h"
#include "platform/data_protection.h"
#include "results/send_results.h"

namespace velqo {

// One page that a send is about to send, in the order of the results.
struct PlannedPage {
  std::string pager_id;
  std::string part;   // "2/3", "repeat 2/5", or ""
  PageValues resend;  // what sends it again; empty when it cannot be sent again as it is
};

class KeptSend {
 public:
  // Writes the pages to the outbox as in flight (in one go, made durable
  // once) and makes `results` tell the outbox of each page as it goes.
  KeptSend(SendResults& results, const std::vector<PlannedPage>& pages);
  ~KeptSend();
  KeptSend(const KeptSend&) = delete;
  KeptSend& operator=(const KeptSend&) = delete;

  // Once the send is over: the outbox made durable, the run's record gone
  // when no page needs it, the pages not delivered reported. The results of
  // the send, for the host.
  RunOutput Finish();

  // A send that only keeps its pages (host_interface/outbox_place.h): each
  // is written as waiting, due at once and never tried, and its result is
  // that it was kept (its file named); the route sends nothing.
  bool KeepsOnly() const { return keeps_only_; }

 private:
  void KeepOnly(const std::vector<PlannedPage>& pages);

  bool keeps_only_ = false;
  SendResults& results_;
  Outbox outbox_;
  FlightRecord flight_;
  std::unique_ptr<platform::ProtectionHold> hold_;
  std::unique_ptr<OutboxKeeper> keeper_;
};

}  // namespace velqo
