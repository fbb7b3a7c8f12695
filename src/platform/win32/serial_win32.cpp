#include <windows.h>

#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// A write is handed to the port in pieces of this size, so that a line that
// stops taking bytes is noticed within about one stall bound.
constexpr DWORD kWritePiece = 256;
// The longest single wait of a read, in milliseconds.
constexpr DWORD kReadSlice = 50;

BYTE ParityCode(Parity parity) {
  switch (parity) {
    case Parity::kEven:
      return EVENPARITY;
    case Parity::kOdd:
      return ODDPARITY;
    case Parity::kNone:
      break;
  }
  return NOPARITY;
}

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(HANDLE port, bool readable) : port_(port), readable_(readable) {}
  ~Win32SerialPort() override { Close(); }

  // Every port writes with a write time-out of the stall bound, so each
  // WriteFile ends by then at the latest; the write goes on while bytes move
  // and gives up at a piece that moved none.
  bool BoundWrites(int write_stall_ms) {
    if (!KeepTimeouts()) return false;
    COMMTIMEOUTS timeouts = own_timeouts_;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(write_stall_ms);
    if (!SetCommTimeouts(port_, &timeouts)) return false;
    write_timeouts_ = timeouts;
    return true;
  }

  bool Write(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    if (port_ == INVALID_HANDLE_VALUE) return false;
    while (*written < size) {
      const std::size_t left = size - *written;
      const DWORD piece = left < kWritePiece ? static_cast<DWORD>(left) : kWritePiece;
      DWORD done = 0;
      const BOOL ok = WriteFile(port_, data + *written, piece, &done, nullptr);
      *written += done;
      if (ok == FALSE || done == 0) return false;
    }
    return true;
  }

  bool SetDtr(bool on) override {
    if (port_ == INVALID_HANDLE_VALUE) return false;
    return EscapeCommFunction(port_, on ? SETDTR : CLRDTR) != FALSE;
  }

  // ReadFile with the interval and multiplier at MAXDWORD and a total
  // constant: it returns at once with what is held, else with the first
  // bytes to come, else empty once the constant has passed. Some serial
  // drivers wait out the whole constant even when bytes come, so the limit
  // is waited in slices of kReadSlice: an answer is taken within one slice
  // of its coming everywhere.
  bool Read(char* data, std::size_t room, int limit_ms, std::size_t* got) override {
    *got = 0;
    if (port_ == INVALID_HANDLE_VALUE || !readable_) return false;
    if (room == 0) return true;
    if (!KeepTimeouts()) return false;
    const DWORD limit = limit_ms > 0 ? static_cast<DWORD>(limit_ms) : 0;
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD passed = GetTickCount() - start;  // right across the count's wrap
      const DWORD left = passed < limit ? limit - passed : 0;
      COMMTIMEOUTS timeouts = write_timeouts_;
      timeouts.ReadIntervalTimeout = MAXDWORD;
      timeouts.ReadTotalTimeoutMultiplier = left > 0 ? MAXDWORD : 0;
      timeouts.ReadTotalTimeoutConstant = left < kReadSlice ? left : kReadSlice;
      if (!SetCommTimeouts(port_, &timeouts)) return false;
      DWORD done = 0;
      if (!ReadFile(port_, data, static_cast<DWORD>(room), &done, nullptr)) return false;
      *got = done;
      if (done > 0 || left == 0) return true;
    }
  }

  // Binary, the framing asked for, no software flow control and no byte
  // replaced or dropped; DTR on, as a modem wants it. Hardware flow control
  // stays as the port has it.
  bool ApplyLine(const LineSettings& settings) override {
    if (port_ == INVALID_HANDLE_VALUE || !readable_) return false;
    if (settings.data_bits < 5 || settings.data_bits > 8) return false;
    if (settings.stop_bits != 1 && settings.stop_bits != 2) return false;
    if (!kept_state_) {
      own_state_.DCBlength = sizeof own_state_;
      if (!GetCommState(port_, &own_state_)) return false;
      kept_state_ = true;
    }
    DCB state = own_state_;
    state.BaudRate = settings.speed;
    state.ByteSize = static_cast<BYTE>(settings.data_bits);
    state.Parity = ParityCode(settings.parity);
    state.StopBits = settings.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    state.fBinary = TRUE;
    state.fParity = settings.parity != Parity::kNone ? TRUE : FALSE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fErrorChar = FALSE;
    state.fNull = FALSE;
    state.fAbortOnError = FALSE;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    return SetCommState(port_, &state) != FALSE;
  }

  // The port's own state and time-outs come back before it is closed.
  void Close() override {
    if (port_ == INVALID_HANDLE_VALUE) return;
    if (kept_state_) SetCommState(port_, &own_state_);
    if (kept_timeouts_) SetCommTimeouts(port_, &own_timeouts_);
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
  }

 private:
  // Keeps the port's own time-outs once, before the first change.
  bool KeepTimeouts() {
    if (kept_timeouts_) return true;
    if (!GetCommTimeouts(port_, &own_timeouts_)) return false;
    write_timeouts_ = own_timeouts_;
    kept_timeouts_ = true;
    return true;
  }

  HANDLE port_;
  bool readable_;
  DCB own_state_{};
  bool kept_state_ = false;
  COMMTIMEOUTS own_timeouts_{};
  COMMTIMEOUTS write_timeouts_{};  // the port's own with the write bound, which reads keep
  bool kept_timeouts_ = false;
};

// COMn as the device "\\.\COMn", which also reaches ports numbered above 9.
// A port opened for writing only keeps the line settings the system has
// configured.
class Win32SerialPorts final : public SerialPorts {
 public:
  std::string DeviceOf(int32_t number) const override {
    return number < 1 ? std::string() : "\\\\.\\COM" + std::to_string(number);
  }

  std::unique_ptr<SerialPort> Open(int32_t number, PortAccess access) override {
    const std::string device = DeviceOf(number);
    if (device.empty()) return nullptr;
    const DWORD rights = access == PortAccess::kReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    HANDLE port = CreateFileA(device.c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) return nullptr;
    return TakeSerialPort(port, access, kSerialWriteStallMs);
  }
};

}  // namespace

// A port that takes no write time-out is refused: a write to it could hang
// for good.
std::unique_ptr<SerialPort> TakeSerialPort(void* handle, PortAccess access, int write_stall_ms) {
  auto port = std::make_unique<Win32SerialPort>(static_cast<HANDLE>(handle), access == PortAccess::kReadWrite);
  if (!port->BoundWrites(write_stall_ms)) return nullptr;  // closed as it goes
  return port;
}

SerialPorts& Ports() {
  static Win32SerialPorts ports;
  return ports;
}

}  // namespace velqo::platform::win32
