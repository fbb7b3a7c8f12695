// Bringing up the dial-up connection, and the reachability check.
#pragma once

#include <string>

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

}  // namespace velqo
