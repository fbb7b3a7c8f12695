// Serial ports COMn, written to and never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velqo::platform {

class SerialPort {
 public:
  virtual ~SerialPort() = default;  // closes the port if Close was not called
  // Writes the bytes in one call; `written` receives how many went out.
  virtual bool Write(const char* data, std::size_t size, std::size_t* written) = 0;
  // Raises (true) or drops (false) the DTR line. False when the port has no
  // such control or the call fails.
  virtual bool SetDtr(bool on) = 0;
  virtual void Close() = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens COMn for writing, exclusively. Null when it cannot be opened.
  virtual std::unique_ptr<SerialPort> Open(int32_t number) = 0;
};

}  // namespace velqo::platform
