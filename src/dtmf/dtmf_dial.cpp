#include "dtmf/dtmf_dial.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "status/error_detail.h"
#include "status/status.h"

namespace velqo {

std::unique_ptr<platform::SerialPort> PortHandle;

namespace {

constexpr const char kClosingTone[] = "ATDT#;\r\n";
constexpr const char kHangUp[] = "ATH0\r\n";
// The hang-up command on a line of its own: whatever part of a command the
// modem holds is ended first, so the two never run together as one command.
constexpr const char kHangUpOnAFreshLine[] = "\r\nATH0\r\n";

// The device of the sequence's port, as its error boxes name it.
std::string Device;

struct Command {
  std::string bytes;
  std::optional<uint32_t> pause_after;
};

struct Step {
  std::string text;
  const char* log_prefix;
  bool beep;
  std::vector<Command> commands;
  bool keys_in_the_page = false;  // once its commands are out, the page is keyed in
};

// Closes the port when the sequence ends, on every path out of it.
struct PortCloser {
  ~PortCloser() {
    if (PortHandle) PortHandle->Close();
    PortHandle.reset();
  }
};

void Pause(uint32_t ms) { platform::Current().timer->Sleep(ms); }

// After a command that did not go out whole, the modem may have dialled and
// hold the line, with part of a command in its buffer. Dropping DTR for a
// moment hangs it up whatever that buffer holds; a port without that control
// gets the hang-up command on a fresh line.
void HangUpAfterFailedWrite() {
  if (PortHandle->SetDtr(false)) {
    Pause(platform::kDtrDropMs);
    PortHandle->SetDtr(true);
    return;
  }
  PortWrite(kHangUpOnAFreshLine);
}

// A write that failed or went out short: the modem is hung up, then the
// failure is reported.
void StopAfterFailedWrite() {
  HangUpAfterFailedWrite();
  ReportError(MErrComPort, Device);
}

// Esc: the modem is told to hang up. A hang-up that does not go out is
// reported too, after the line has been hung up another way.
void AbortSequence() {
  ReportError(MErrAborted);
  if (!PortWrite(kHangUp)) StopAfterFailedWrite();
}

}  // namespace

uint32_t BasicPause(int32_t Timeout) {
  return static_cast<uint32_t>(std::clamp<int64_t>(Timeout, 0, kMaxPauseMs));
}

uint32_t DialPause(int32_t Timeout) { return static_cast<uint32_t>(7 * static_cast<int64_t>(BasicPause(Timeout))); }

bool PortWrite(const std::string& Text) {
  if (!PortHandle) return false;
  std::size_t written = 0;
  const bool ok = PortHandle->Write(Text.data(), Text.size(), &written);
  return ok && written == Text.size();
}

DialReport DtmfDial(const DtmfValues& values, const std::function<bool()>& before_message) {
  platform::SerialPorts& ports = *platform::Current().serial_ports;
  Device = DeviceDetail(ports.DeviceOf(values.com_port));
  PortHandle = ports.Open(values.com_port, platform::PortAccess::kWriteOnly);
  if (!PortHandle) {
    ReportError(MErrComPort, Device);
    return {false, Cause::kPortNotOpened};
  }
  const PortCloser closer;
  const uint32_t t = BasicPause(values.timeout);
  const std::string dial = (values.dial_mode == 1 ? "ATDP" : "ATDT") + values.phone + ";\r\n";
  const Step steps[] = {
      {"Initialazing the modem", kLogOpening, true, {{values.init + "\r\n", t}, {"ATM2\r\n", t}}},
      {"Dialing # " + values.phone, kLogInner, false, {{dial, DialPause(values.timeout)}}},
      {"Sending Pager Id " + values.pager_id,
       kLogInner,
       false,
       {{"ATDT" + values.pager_id + ";\r\n", t}, {kClosingTone, t}}},
      {"Sending Message: " + values.message,
       kLogInner,
       false,
       {{"ATDT" + values.message + ";\r\n", t}, {kClosingTone, t}},
       true},
      {"Hanging up the modem", kLogClosing, false, {{kHangUp, std::nullopt}}},
  };
  DialReport report;
  for (const Step& step : steps) {
    if (step.keys_in_the_page && before_message && !before_message()) {
      // The outbox could not note that the page goes: it does not.
      if (!PortWrite(kHangUp)) StopAfterFailedWrite();
      report.stop = Cause::kOutboxUnwritable;
      return report;
    }
    ShowStatus({GetMsg(MStatusTitle), step.text.c_str(), kDividerLine, GetMsg(MStatusBottom)});
    if (step.beep) platform::Current().timer->Beep(100, 100);
    SendLog(step.log_prefix + step.text);
    if (PollEscape(kEscKey)) {
      AbortSequence();
      if (!report.keyed_in) report.stop = Cause::kAborted;
      return report;
    }
    for (const Command& command : step.commands) {
      // A command that did not go out whole leaves the modem in an unknown
      // state, so no command of the sequence follows: the modem is hung up
      // and the page is reported as failed.
      if (!PortWrite(command.bytes)) {
        StopAfterFailedWrite();
        if (!report.keyed_in) report.stop = Cause::kPortWriteFailed;
        return report;
      }
      if (command.pause_after) Pause(*command.pause_after);
    }
    if (step.keys_in_the_page) report.keyed_in = true;
  }
  return report;
}

}  // namespace velqo
