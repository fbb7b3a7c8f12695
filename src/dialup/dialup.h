// Bringing up the dial-up connection, and the reachability check.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "results/page_values.h"
#include "results/send_results.h"

namespace velqo {

// True when the phonebook holds `name`, compared without regard to the case of
// Latin letters.
bool EntryExists(const std::string& name);
// True when any dial-up connection is active.
bool IsConnected();
// Dials `name` with RasLogin and RasPass; true when the connection is up.
// Reports why it did not dial (no such entry, a user name or password too long
// for the dial service, a stored password that could not be read); a failed
// dial is hung up and reported by the caller.
bool DialUp(const std::string& name);
// True when the host answered one ICMP echo within 2000 ms. A ping that cannot
// be set up on this machine is reported here; a missing answer is the
// caller's to report.
bool PingHost(const std::string& host);
// The pre-send rule of the network forms: true when sending may go on.
bool EnsureDialUp(bool wanted);

// Which page a sending again is for.
struct PageAt {
  std::string pager_id;
  std::string part;
};

// The same rule before a page kept by the outbox is sent again, with the
// stored settings read anew, when the page was sent with dial-up. False when
// it may not go on: the page's result, not sent, is then in `results`.
bool DialUpBeforeResend(const PageValues& page, const PageAt& at, SendResults& results);

// The same before pages kept by the outbox go again in one conversation (they
// share the dial-up flag): when it fails, every page has that result.
bool DialUpBeforeResend(const std::vector<std::pair<PageAt, PageValues>>& pages, SendResults& results);

}  // namespace velqo
