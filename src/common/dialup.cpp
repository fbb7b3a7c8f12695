#include "common/dialup.h"

namespace velqo {

bool EntryExists(const std::string&) { return false; }
bool IsConnected() { return false; }
bool DialUp(const std::string&) { return false; }
bool PingHost(const std::string&) { return false; }
bool EnsureDialUp(bool wanted) { return !wanted; }

}  // namespace velqo
