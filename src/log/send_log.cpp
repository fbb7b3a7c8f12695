#include "log/send_log.h"

#include <cstdio>

#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/notices.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace velqo {

std::string LogTimestamp() {
  const platform::LocalTime now = platform::Current().clock->Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d  %02d:%02d:%02d  ", now.day % 100, now.month % 100,
                now.hour % 100, now.minute % 100, now.second % 100);
  return stamp;
}

std::string SendLogPath() {
  std::string folder;
  if (!platform::Current().files->LogFolder(PluginDir, &folder)) return "";
  return folder + "send.log";
}

namespace {

LogEcho Echo = nullptr;

}  // namespace

void SetLogEcho(LogEcho echo) { Echo = echo; }

void SendLog(const std::string& text) {
  std::string line = LogTimestamp();
  line += text;
  // Shown even when the log cannot be written: the steps still happen.
  if (Echo != nullptr) Echo(Cp866ToUtf8(line).c_str());
  const std::string path = SendLogPath();
  if (path.empty()) return;
  std::string refused;
  std::unique_ptr<platform::AppendFile> file = platform::Current().files->OpenForAppend(path, &refused);
  if (!refused.empty()) NoticeOnce("the send log " + path + " " + refused + ": it is not written");
  if (file == nullptr) return;
  line += "\r\n";
  file->Write(line.data(), line.size());
  file->Close();
}

// With no folder for the log there is no log to show.
void ViewLog() {
  const std::string path = SendLogPath();
  if (!path.empty()) ViewFile(path);
}

}  // namespace velqo
