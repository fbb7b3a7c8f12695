// Bringing up the dial-up connection, and the reachability check.
#pragma once

#include <string>

namespace velqo {

bool EntryExists(const std::string& name);
bool IsConnected();
bool DialUp(const std::string& name);
// True when the host answered one ICMP echo within 2000 ms.
bool PingHost(const std::string& host);
// The pre-send rule of the network forms: true when sending may go on.
bool EnsureDialUp(bool wanted);

}  // namespace velqo
