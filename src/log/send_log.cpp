#include "log/send_log.h"

#include <cstdio>
#include <optional>

#include "host_interface/host_records.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "log/log_text.h"
#include "host_interface/notices.h"
#include "platform/platform.h"

namespace velqo {
namespace {

// Enough of a log's end to tell an old log from a new one: every line of
// an old one ends with CR LF.
constexpr std::size_t kTailBytes = 4096;

// Once a run: the log was made over into UTF-8.
bool Told = false;

void TellConverted(const std::string& path) {
  if (Told) return;
  Told = true;
  const std::string lines[] = {GetText(MLogTitle), GetText(MLogConverted), path, GetMsg(MOkButton)};
  for (int i = 0; i < 4; ++i) MessageLines[i] = lines[i].c_str();
  ShowMessage(FMSG_WARNING, 4, 1);
}

// A log of code page 866 with CR LF (left by an earlier version) is made
// over into UTF-8 with LF before anything more is written to it, under the
// lock the caller holds. False when it still is one: its lines go on in its
// own text, and the next write tries again.
bool ReadyForUtf8(platform::FileSystem& files, const std::string& path) {
  std::string tail;
  if (!files.ReadTail(path, kTailBytes, &tail) || !IsCodePage866Log(tail)) return true;
  LogConversion conversion;
  if (!files.Rewrite(path, [&](std::string_view bytes, bool last) { return conversion.Take(bytes, last); })) {
    return false;
  }
  TellConverted(path);
  return true;
}

void WriteLine(platform::FileSystem& files, const std::string& path, const std::string& stamp,
               const std::string& text, const std::optional<std::string_view>& words, const std::string& after,
               platform::LogEncoding encoding) {
  std::string refused;
  std::unique_ptr<platform::AppendFile> file = files.OpenForAppend(path, &refused);
  if (!refused.empty()) NoticeOnce("the send log " + path + " " + refused + ": it is not written");
  if (file == nullptr) return;
  const std::string line = LogLineBytes(stamp, text, words, encoding, after);
  file->Write(line.data(), line.size());
  file->Close();
}

}  // namespace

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

namespace {

void WriteLog(const std::string& text, const std::optional<std::string_view>& words, const std::string& after) {
  const std::string stamp = LogTimestamp();
  // Shown even when the log cannot be written: the steps still happen. In
  // UTF-8, as the Linux log holds the line.
  if (Echo != nullptr) {
    std::string shown = LogLineBytes(stamp, text, words, platform::LogEncoding::kUtf8, after);
    shown.pop_back();  // its LF
    Echo(shown.c_str());
  }
  const std::string path = SendLogPath();
  if (path.empty()) return;
  platform::FileSystem& files = *platform::Current().files;
  platform::LogEncoding encoding = files.LogText();
  // Every writer of a UTF-8 log holds its lock for the line, so that the one
  // conversion of an old log loses no line written by another process.
  std::unique_ptr<platform::FileLock> lock;
  if (encoding == platform::LogEncoding::kUtf8) {
    lock = files.Lock(path);
    if (!ReadyForUtf8(files, path)) encoding = platform::LogEncoding::kCodePage866;
  }
  WriteLine(files, path, stamp, text, words, after, encoding);
}

}  // namespace

void SendLog(const std::string& text) { WriteLog(text, std::nullopt, {}); }
void SendLog(const std::string& text, std::string_view words) { WriteLog(text, words, {}); }
void SendLog(const std::string& text, std::string_view words, const std::string& after) {
  WriteLog(text, words, after);
}

// With no folder for the log there is no log to show. An old log is shown
// in UTF-8 too.
void ViewLog() {
  const std::string path = SendLogPath();
  if (path.empty()) return;
  platform::FileSystem& files = *platform::Current().files;
  if (files.LogText() == platform::LogEncoding::kUtf8) {
    const std::unique_ptr<platform::FileLock> lock = files.Lock(path);
    ReadyForUtf8(files, path);
  }
  ViewFile(path);
}

}  // namespace velqo
