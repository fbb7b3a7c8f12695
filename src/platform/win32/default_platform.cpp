/*
 * Gathers the Windows services into one Platform, built at the first call; the entries are
 * positional, so they must keep the order Platform expects.
 */
#include "platform/win32/win32_layers.h"

namespace velqo::platform {

Platform& DefaultPlatform() {
  static Platform services{
      &win32::Console(),       &win32::LocalClock(), &win32::Files(),      &win32::SettingsStore(),
      &win32::Protection(),    &win32::Dialer(),     &win32::IcmpPinger(), &win32::Sockets(),
      &win32::Ports(),         &win32::Pauses(),    &win32::Http(),       &win32::Xml(),
      &win32::UserDataFolders(),
  };
  return services;
}

}  // namespace velqo::platform
