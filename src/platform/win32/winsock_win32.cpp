#include <winsock2.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {

// Started on first use and kept for the life of the process: cleaning up from
// the DLL's unload is not allowed, and the host's other users of Winsock are
// unaffected by one more start.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace velqo::platform::win32
