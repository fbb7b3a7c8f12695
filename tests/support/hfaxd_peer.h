// A real SNPP server for tests: Debian's hfaxd on a spool of its own, laid out
// and run by tests/support/hfaxd_peer.py on a free loopback port (see there
// for what the spool accepts). hfaxd runs only as root; elsewhere the peer
// does not start and says why, and the test skips:
//
//   HfaxdPeer peer;
//   if (!peer.skip_reason().empty()) GTEST_SKIP() << peer.skip_reason();
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/helper_process.h"

namespace velqo::testing {

struct HfaxdOptions {
  // Run the fax scheduler in the spool too: SEND then queues the page job
  // (and is answered only when the job ends, never here); without it SEND is
  // refused.
  bool scheduler = false;
  // Logins that must give their password; every other name logs in without one.
  std::vector<std::pair<std::string, std::string>> users;
};

// A page job in the spool's queue. hfaxd makes one for each accepted PAGE
// and takes it away with the connection unless SEND handed it to the
// scheduler, which keeps it until it is done (never, with no modem).
struct QueuedPage {
  std::string job;                // its file in sendq: "q" and the job id
  int state = 0;                  // its "state:" line (below)
  std::string provider;           // the service the pager id was mapped to
  std::vector<std::string> pins;  // the PINs to page, in order
  std::string text;               // the message text, stored once SEND came

  // The state is 1 while hfaxd holds the job; the scheduler makes it 5
  // (ready, waiting for a modem) or 4 (blocked behind a job to the same
  // provider).
  bool Scheduled() const { return state > 1; }
};

class HfaxdPeer {
 public:
  // The provider that every accepted pager id (1000 to 1999) is mapped to.
  static constexpr const char* kProvider = "5550100";

  explicit HfaxdPeer(const HfaxdOptions& options = {});

  // Empty while the server runs; otherwise why it cannot run on this machine.
  const std::string& skip_reason() const { return skip_reason_; }
  int port() const { return port_; }
  const std::string& spool() const { return spool_; }

  // The page jobs in the spool's queue, in job order.
  std::vector<QueuedPage> QueuedPages() const;

 private:
  HelperProcess process_;
  std::string skip_reason_;
  int port_ = 0;
  std::string spool_;
};

}  // namespace velqo::testing
