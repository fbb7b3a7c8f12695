// The POSIX implementation of each platform interface; one file each.
#pragma once

#include "platform/platform.h"

namespace velqo::platform::posix {

// The file that the install rule puts beside an installed module. Its being
// there, never a test of whether the folder can be written (root can write
// anywhere), sends the module's log to the user's state folder.
inline constexpr char kInstalledMarker[] = "velqo.installed";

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

}  // namespace velqo::platform::posix
