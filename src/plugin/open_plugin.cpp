#include "plugin/open_plugin.h"

#include <cstring>
#include <string_view>

#include "common/send_log.h"
#include "platform/platform.h"
#include "plugin/forms.h"
#include "plugin/host_services.h"
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"

namespace velqo {
namespace {

constexpr const char kMenuTitle[] = "Velqo 1.2";
constexpr const char kMenuBottom[] = "Enter: open   Esc: close";

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string LineText(const EditorLine& line) { return line.StringText != nullptr ? line.StringText : ""; }

}  // namespace

std::string ModuleDirectory(const char* module_name, std::size_t capacity, char separator) {
  const std::string path(module_name, strnlen(module_name, capacity));
  const std::size_t cut = path.rfind(separator);
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string CaptureEditorText() {
  EditorLine cursor{};
  cursor.StringNumber = -1;
  cursor.SelStart = -1;
  EditorCommand(ECTL_GETSTRING, &cursor);
  if (cursor.SelStart != -1) {
    if (cursor.SelEnd == -1) return {};
    const std::string text = LineText(cursor);
    const std::size_t start = static_cast<std::size_t>(cursor.SelStart);
    if (start >= text.size() || cursor.SelEnd <= cursor.SelStart) return {};
    return text.substr(start, static_cast<std::size_t>(cursor.SelEnd) - start);
  }
  EditorInfo info{};
  EditorCommand(ECTL_GETINFO, &info);
  std::string text;
  for (int32_t n = 0; n < info.TotalLines; ++n) {
    EditorLine line{};
    line.StringNumber = n;
    EditorCommand(ECTL_GETSTRING, &line);
    text += LineText(line);
  }
  return text;
}

bool RunVerb(const std::string& command) {
  const std::string verb = LowerAscii(command);
  if (verb == "smtp") {
    SmtpForm();
  } else if (verb == "dtmf") {
    DtmfForm();
  } else if (verb == "snpp") {
    SnppForm();
  } else if (verb == "logfile") {
    ViewLog();
  } else {
    return false;
  }
  return true;
}

void ShowMainMenu() {
  constexpr int kItems[] = {MMenuSnpp, MMenuSmtp, MMenuDtmf, MMenuLog};
  MenuItem items[4]{};
  for (int i = 0; i < 4; ++i) CopyField(items[i].Text, sizeof items[i].Text, GetMsg(kItems[i]));
  switch (ShowMenu(kMenuTitle, kMenuBottom, "Contents", items, 4)) {
    case 0: SnppForm(); break;
    case 1: SmtpForm(); break;
    case 2: DtmfForm(); break;
    case 3: ViewLog(); break;
    default: break;
  }
}

// With no folder for the log there is no log to show.
void ViewLog() {
  const std::string path = SendLogPath();
  if (!path.empty()) ViewFile(path);
}

void WorkOutPluginDir() {
  PluginDir = ModuleDirectory(Startup.ModuleName, sizeof Startup.ModuleName,
                              platform::Current().files->DirectorySeparator());
}

void OpenPluginFrom(int32_t open_from, std::intptr_t item) {
  WorkOutPluginDir();
  EditorText = open_from == OPEN_EDITOR ? CaptureEditorText() : std::string();
  if (open_from == OPEN_COMMANDLINE && item != 0) RunVerb(reinterpret_cast<const char*>(item));
  ShowMainMenu();
}

}  // namespace velqo
