/*
 * Wraps the calls made through Startup, testing each service pointer first so that an empty slot
 * gives a fixed result. Dialogs and boxes take their contents from the shared DialogItems and
 * MessageLines, which must be filled before the call.
 */
#include "host_interface/host_services.h"

#include <algorithm>
#include <cstring>

#include "host_interface/module_state.h"

namespace velqo {

void CopyField(char* field, std::size_t capacity, const std::string& text) {
  if (capacity == 0) return;
  // A 600-byte text in a 512-byte field keeps its first 511 bytes; bytes after the zero are not
  // touched.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

int ShowMenu(const char* title, const char* bottom, const char* help_topic, const MenuItem* items, int count) {
  if (Startup.Menu == nullptr) return -1;
  return Startup.Menu(Startup.ModuleNumber, -1, -1, 0, FMENU_WRAPMODE, title, bottom, help_topic, nullptr,
                      nullptr, items, count);
}

int ShowDialog(int width, int height, const char* help_topic, int count) {
  if (Startup.Dialog == nullptr) return -1;
  return Startup.Dialog(Startup.ModuleNumber, -1, -1, width, height, help_topic, DialogItems, count);
}

int ShowMessage(uint32_t flags, int count, int buttons) {
  if (Startup.Message == nullptr) return -1;
  return Startup.Message(Startup.ModuleNumber, flags, nullptr, MessageLines, count, buttons);
}

void SaveWholeScreen() {
  // There is one slot, so saves must not nest: a second save before the restore replaces the first
  // handle.
  SavedScreen = Startup.SaveScreen != nullptr ? Startup.SaveScreen(0, 0, -1, -1) : nullptr;
}

void RestoreSavedScreen() {
  if (Startup.RestoreScreen != nullptr) Startup.RestoreScreen(SavedScreen);
}

void ViewFile(const std::string& path) {
  if (Startup.Viewer == nullptr) return;
  Startup.Viewer(path.c_str(), nullptr, 0, 0, -1, -1, 0);
}

int EditorCommand(int command, void* param) {
  if (Startup.EditorControl == nullptr) return 0;
  return Startup.EditorControl(command, param);
}

}  // namespace velqo
