#include "dtmf/dtmf_dial.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/send_log.h"
#include "common/status.h"
#include "platform/platform.h"
#include "plugin/host_records.h"
#include "plugin/msg_ids.h"

namespace velqo {

std::unique_ptr<platform::SerialPort> PortHandle;

namespace {

constexpr const char kClosingTone[] = "ATDT#;\r\n";
constexpr const char kHangUp[] = "ATH0\r\n";

struct Command {
  std::string bytes;
  std::optional<uint32_t> pause_after;
};

struct Step {
  std::string text;
  const char* log_prefix;
  bool beep;
  std::vector<Command> commands;
};

// Closes the port when the sequence ends, on every path out of it.
struct PortCloser {
  ~PortCloser() {
    if (PortHandle) PortHandle->Close();
    PortHandle.reset();
  }
};

void Pause(uint32_t ms) { platform::Current().timer->Sleep(ms); }

// Esc: the modem is told to hang up. A hang-up that does not go out is
// reported too, since the line may still be held.
void AbortSequence() {
  ReportError(MErrAborted);
  if (!PortWrite(kHangUp)) ReportError(MErrComPort);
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

void DtmfDial(const std::string& PagerId, const std::string& Phone, int32_t ComPort,
              const std::string& MessageNumber, int32_t Timeout, int32_t DialMode, const std::string& InitString) {
  PortHandle = platform::Current().serial_ports->Open(ComPort);
  if (!PortHandle) {
    ReportError(MErrComPort);
    return;
  }
  const PortCloser closer;
  const uint32_t t = BasicPause(Timeout);
  const std::string dial = (DialMode == 1 ? "ATDP" : "ATDT") + Phone + ";\r\n";
  const Step steps[] = {
      {"Initialazing the modem", kLogOpening, true, {{InitString + "\r\n", t}, {"ATM2\r\n", t}}},
      {"Dialing # " + Phone, kLogInner, false, {{dial, DialPause(Timeout)}}},
      {"Sending Pager Id " + PagerId, kLogInner, false, {{"ATDT" + PagerId + ";\r\n", t}, {kClosingTone, t}}},
      {"Sending Message: " + MessageNumber,
       kLogInner,
       false,
       {{"ATDT" + MessageNumber + ";\r\n", t}, {kClosingTone, t}}},
      {"Hanging up the modem", kLogClosing, false, {{kHangUp, std::nullopt}}},
  };
  for (const Step& step : steps) {
    ShowStatus({GetMsg(MStatusTitle), step.text.c_str(), kDividerLine, GetMsg(MStatusBottom)});
    if (step.beep) platform::Current().timer->Beep(100, 100);
    SendLog(step.log_prefix + step.text);
    if (PollEscape(kEscKey)) {
      AbortSequence();
      return;
    }
    for (const Command& command : step.commands) {
      // A command that did not go out whole leaves the modem in an unknown
      // state, so nothing more is sent and the page is reported as failed.
      if (!PortWrite(command.bytes)) {
        ReportError(MErrComPort);
        return;
      }
      if (command.pause_after) Pause(*command.pause_after);
    }
  }
}

}  // namespace velqo
