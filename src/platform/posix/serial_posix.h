// Serial ports on POSIX: COMn is a tty device, found through the user's
// devices folder.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace velqo::platform::posix {

// The folder of the comN links: devices/ in the configuration folder
// (ConfigFolderPath), with a trailing slash; empty when no home is known.
std::string DevicesFolderPath();

// The device of COMn: what the link comN in the devices folder points to,
// else /dev/ttyS<n-1>. Empty for a number below 1.
std::string SerialDevicePath(int32_t number);

// The c_cflag bits of the framing (character size, parity, stop bits); false
// for a framing that termios has no bits for.
bool FramingFlags(const LineSettings& settings, tcflag_t* flags);

// How long closing a port whose line settings were changed waits for the
// bytes still queued to go out at that speed before it puts the line's own
// settings back.
inline constexpr int kDrainLimitMs = 2000;

// Opens a port write-only (or for both ways), without making it the
// controlling terminal, and only when no other program holds it; output
// post-processing is switched off while it is open, everything else of the
// line is left as it is until line settings are applied. Close puts back what
// the line had.
class TtyPorts final : public SerialPorts {
 public:
  explicit TtyPorts(int write_stall_ms = kSerialWriteStallMs) : write_stall_ms_(write_stall_ms) {}
  std::unique_ptr<SerialPort> Open(int32_t number, PortAccess access) override;
  // The device's path; a link of the devices folder with what it points to.
  std::string DeviceOf(int32_t number) const override;

 private:
  int write_stall_ms_;
};

}  // namespace velqo::platform::posix
