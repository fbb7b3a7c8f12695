// The Win32 implementation of each platform interface; one file each.
#pragma once

#include <memory>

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
DataFolders& UserDataFolders();

// Takes over an open serial port (a HANDLE, opened with `access`): its writes
// give up after `write_stall_ms` without progress (Ports() opens with
// kSerialWriteStallMs), and its own time-outs come back when it closes. Null,
// the handle closed, when the port takes no time-outs.
std::unique_ptr<SerialPort> TakeSerialPort(void* handle, PortAccess access, int write_stall_ms);

// Starts Windows Sockets 2 once for the module; false when it cannot be started.
bool StartWinsock();

}  // namespace velqo::platform::win32
