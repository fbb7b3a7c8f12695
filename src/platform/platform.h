// The services of the operating system that the plugin uses, each behind a
// small interface. The build picks one implementation per operating system
// (posix/ or win32/); tests put fakes in place of any of them.
#pragma once

#include "platform/clock.h"
#include "platform/console_input.h"
#include "platform/data_folder.h"
#include "platform/data_protection.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/line_client.h"
#include "platform/ping.h"
#include "platform/registry.h"
#include "platform/remote_access.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "platform/xml_reader.h"

namespace velqo::platform {

struct Platform {
  ConsoleInput* console = nullptr;
  Clock* clock = nullptr;
  FileSystem* files = nullptr;
  Registry* registry = nullptr;
  DataProtection* protection = nullptr;
  RemoteAccess* remote_access = nullptr;
  Pinger* pinger = nullptr;
  Network* network = nullptr;
  SerialPorts* serial_ports = nullptr;
  Timer* timer = nullptr;
  HttpClient* http = nullptr;
  XmlParser* xml = nullptr;
  DataFolders* folders = nullptr;
};

// The implementation for this operating system; defined in posix/ or win32/.
Platform& DefaultPlatform();

// What the plugin uses: the default one unless replaced.
Platform& Current();

// Replaces the services in use; members left null keep the default ones.
void Replace(const Platform& services);
void RestoreDefault();

// A request that the run under way stop, as a signal that ends the process
// asks (SIGTERM, SIGINT, SIGHUP): the waits of the services end at once as if
// their time had passed, and the steps of a send end as at Esc. Safe to call
// from a signal handler. It holds until it is taken back.
void RequestStop(bool stop = true);
bool StopRequested();

}  // namespace velqo::platform
