#include "status/status.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "log/send_log.h"
#include "platform/platform.h"

namespace velqo {

void ShowStatus(std::initializer_list<const char*> texts) {
  int count = 0;
  for (const char* text : texts) {
    if (count == kMaxMessageLines) break;
    MessageLines[count++] = text;
  }
  ShowMessage(0, count, 0);
}

int ShowBox(uint32_t flags, const std::vector<std::string>& texts, int buttons) {
  const int count = std::min(static_cast<int>(texts.size()), kMaxMessageLines);
  for (int i = 0; i < count; ++i) MessageLines[i] = texts[static_cast<std::size_t>(i)].c_str();
  return ShowMessage(flags, count, std::min(buttons, count));
}

void StatusPause(int ms) {
  if (CurrentRunKind() == RunKind::kUnattended || platform::StopRequested()) return;
  platform::Current().timer->Sleep(static_cast<uint32_t>(std::max(ms, 0)));
}

bool PollEscape(uint16_t key) {
  // A signal that ends the process asked the send to stop: as at Esc.
  if (platform::StopRequested()) return true;
  platform::ConsoleInput& console = *platform::Current().console;
  std::vector<platform::InputRecord> records;
  uint32_t count = 0;
  bool ok = false;
  // Grow the room until a peek no longer fills it: more events may be waiting.
  do {
    records.resize(records.size() + 16);
    ok = console.Peek(records.data(), static_cast<uint32_t>(records.size()), &count);
  } while (ok && count >= records.size());
  if (!ok || count == 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const platform::InputRecord& event = records[i];
    if (event.event_type == platform::kKeyEvent && event.key_down && event.virtual_key == key) {
      uint32_t removed = 0;
      console.Read(records.data(), i + 1, &removed);
      return true;
    }
  }
  return false;
}

void ReportWarning(int msg, const std::string& detail) {
  int count = 0;
  MessageLines[count++] = GetText(MWarningTitle);
  MessageLines[count++] = LocalText(msg);
  if (!detail.empty()) MessageLines[count++] = detail.c_str();
  ShowMessage(FMSG_WARNING, count, 0);
  SendLog(std::string(GetText(MWarningTitle)) + ": " + LocalText(msg) + (detail.empty() ? "" : ": " + detail));
}

void ReportError(int msg, const std::string& detail) {
  // What stopped the send was a signal: not Esc, and not the server's silence.
  if ((msg == MErrAborted || msg == MErrNoReply) && platform::StopRequested()) msg = MErrStopped;
  int count = 0;
  MessageLines[count++] = GetMsg(MErrorTitle);
  MessageLines[count++] = LocalText(msg);
  if (!detail.empty()) MessageLines[count++] = detail.c_str();
  MessageLines[count++] = GetMsg(MOkButton);
  ShowMessage(FMSG_WARNING, count, 1);
  if (msg == MErrAborted) return;
  const int logged = msg == MErrNoReply ? MTimeoutLabel : msg;
  SendLog(std::string(GetMsg(MErrorTitle)) + ": " + LocalText(logged));
}

}  // namespace velqo
