// One page through a modem on a serial port: the Hayes commands that dial the
// paging service and key in the pager id and the message, blind (nothing is
// read back) and timed by fixed pauses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace velqo {

// The longest basic pause, in milliseconds. A larger Timeout pauses this
// long, so the pause after the dial is at most seven minutes and a whole
// sequence at most thirteen; a negative Timeout pauses 0.
inline constexpr int64_t kMaxPauseMs = 60000;

// The port of the running sequence; null when none is open.
extern std::unique_ptr<platform::SerialPort> PortHandle;

// Writes all of `Text` to PortHandle; true when every byte went out. False
// without writing when no port is open.
bool PortWrite(const std::string& Text);

// Pages `PagerId` with `MessageNumber` through the paging service at `Phone`,
// by the modem on COM`ComPort`. The three numbers are the digits to key in
// (see KeyedDigits). `DialMode` 1 dials the service by pulses, any other value
// by tones. Reports its own failures; the port is closed on every path that
// opened it.
void DtmfDial(const std::string& PagerId, const std::string& Phone, int32_t ComPort,
              const std::string& MessageNumber, int32_t Timeout, int32_t DialMode, const std::string& InitString);

// The basic pause and the pause after the dial for `Timeout`, bounded as above.
uint32_t BasicPause(int32_t Timeout);
uint32_t DialPause(int32_t Timeout);

}  // namespace velqo
