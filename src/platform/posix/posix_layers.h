// The POSIX implementation of each platform interface; one file each.
#pragma once

#include "platform/platform.h"

namespace velqo::platform::posix {

ConsoleInput& Console();
Clock& LocalClock();
FileSystem& Files();
Registry& SettingsStore();
DataProtection& Protection();
RemoteAccess& Dialer();
Pinger& IcmpPinger();
Network& Sockets();
SerialPorts& Ports();
Timer& Pauses();

}  // namespace velqo::platform::posix
