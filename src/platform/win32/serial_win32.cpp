#include <windows.h>

#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE port) : port_(port) {}
  ~Win32SerialPort() override { Close(); }

  // One synchronous WriteFile of all the bytes.
  bool Write(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    if (port_ == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const BOOL ok = WriteFile(port_, data, static_cast<DWORD>(size), &done, nullptr);
    *written = done;
    return ok != FALSE;
  }

  bool SetDtr(bool on) override {
    if (port_ == INVALID_HANDLE_VALUE) return false;
    return EscapeCommFunction(port_, on ? SETDTR : CLRDTR) != FALSE;
  }

  void Close() override {
    if (port_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE port_;
};

// COMn as the device "\\.\COMn", which also reaches ports numbered above 9.
// The line settings stay as the system has them configured.
class Win32SerialPorts final : public SerialPorts {
 public:
  std::unique_ptr<SerialPort> Open(int32_t number) override {
    if (number < 1) return nullptr;
    const std::string device = "\\\\.\\COM" + std::to_string(number);
    HANDLE port = CreateFileA(device.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (port == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32SerialPort>(port);
  }
};

}  // namespace

SerialPorts& Ports() {
  static Win32SerialPorts ports;
  return ports;
}

}  // namespace velqo::platform::win32
