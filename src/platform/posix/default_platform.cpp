#include "platform/posix/posix_layers.h"

namespace velqo::platform {

Platform& DefaultPlatform() {
  static Platform services{
      &posix::Console(),       &posix::LocalClock(), &posix::Files(),      &posix::SettingsStore(),
      &posix::Protection(),    &posix::Dialer(),     &posix::IcmpPinger(), &posix::Sockets(),
      &posix::Ports(),         &posix::Pauses(),    &posix::Http(),       &posix::Xml(),
      &posix::UserDataFolders(),
  };
  return services;
}

}  // namespace velqo::platform
