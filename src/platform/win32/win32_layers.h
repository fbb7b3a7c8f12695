// The Win32 implementation of each platform interface; one file each.
#pragma once

#include "platform/platform.h"

namespace velqo::platform::win32 {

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
HttpClient& Http();
XmlParser& Xml();

// Starts Windows Sockets 2 once for the module; false when it cannot be started.
bool StartWinsock();

}  // namespace velqo::platform::win32
