// Serial ports COMn. A port opened for writing only is written to and never
// read, with the line left as the system has it; a port opened for both ways
// can also be read, within a bound, and be given line settings of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velqo::platform {

// How long a write may make no progress before it gives up, on every
// system: a modem that holds the line (hardware flow control, no carrier)
// must not hang the host.
inline constexpr int kSerialWriteStallMs = 5000;

// How long DTR stays down to hang a modem up: long enough for any modem to
// take it as a hang-up.
inline constexpr uint32_t kDtrDropMs = 500;

enum class Parity { kNone, kEven, kOdd };

// Speed and framing of the line. 7 data bits, even parity and 1 stop bit at
// 1200 bits per second is the framing of paging terminals.
struct LineSettings {
  uint32_t speed = 1200;  // bits per second
  int data_bits = 7;      // 5 to 8
  Parity parity = Parity::kEven;
  int stop_bits = 1;      // 1 or 2
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;  // closes the port if Close was not called
  // Writes the bytes in one call; `written` receives how many went out.
  virtual bool Write(const char* data, std::size_t size, std::size_t* written) = 0;
  // Raises (true) or drops (false) the DTR line. False when the port has no
  // such control or the call fails.
  virtual bool SetDtr(bool on) = 0;
  // Waits up to `limit_ms` for the first byte, then takes what has arrived,
  // at most `room` bytes, into `data`; `got` receives how many. True with
  // `got` 0 when nothing came within the limit; false when the port cannot be
  // read (written-only, closed, failed, or the line is gone). A negative
  // limit is taken as 0. There is no unbounded read.
  virtual bool Read(char* data, std::size_t room, int limit_ms, std::size_t* got) = 0;
  // Puts the line in the given speed and framing, passing every byte as it
  // is (no echo, no translation, no software flow control). False when the
  // port refuses them. Whatever the line had before comes back at Close.
  virtual bool ApplyLine(const LineSettings& settings) = 0;
  virtual void Close() = 0;
};

enum class PortAccess {
  kWriteOnly,  // written to only; nothing of the line is changed but what the writes need
  kReadWrite,  // read and written; line settings may be applied
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens COMn exclusively. Null when it cannot be opened.
  virtual std::unique_ptr<SerialPort> Open(int32_t number, PortAccess access) = 0;
  // The device that COMn is on this system, as a person looks for it (a
  // path); empty for a number that names none.
  virtual std::string DeviceOf(int32_t number) const = 0;
};

}  // namespace velqo::platform
