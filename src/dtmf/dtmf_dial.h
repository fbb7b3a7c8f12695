// One page through a modem on a serial port: the Hayes commands that dial the
// paging service and key in the pager id and the message, blind (nothing is
// read back) and timed by fixed pauses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial_port.h"
#include "results/delivery.h"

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

// What one dialling sequence keys in, and how.
struct DtmfValues {
  std::string pager_id;  // the digits to key in (see KeyedDigits)
  std::string phone;     // the paging service's number, digits as dialled
  int32_t com_port = 0;  // n of COMn
  std::string message;   // the digits of the message
  int32_t timeout = 1000;  // the basic pause in milliseconds
  int32_t dial_mode = 1;   // 1 dials the service by pulses, any other value by tones
  std::string init;        // the modem initialisation command, sent as it is
};

// Pages `values.pager_id` with `values.message` through the paging service by
// the modem on its port. Reports its own failures; the port is closed on
// every path that opened it. How far it got: the page counts as keyed in
// once the message and its closing tone went out, so a hang-up that fails or
// an Esc before it does not make it go out twice. `before_message` is asked
// before the message is keyed in, after which the page may reach its pager;
// when it answers false the modem hangs up instead.
DialReport DtmfDial(const DtmfValues& values, const std::function<bool()>& before_message = {});

// The basic pause and the pause after the dial for `Timeout`, bounded as above.
uint32_t BasicPause(int32_t Timeout);
uint32_t DialPause(int32_t Timeout);

}  // namespace velqo
