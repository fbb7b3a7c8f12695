// Calls of the host's services through the startup block. A service that the
// host left empty does nothing and returns what its caller reads as "nothing
// chosen".
#pragma once

#include <string>

#include "host_interface/host_records.h"

namespace velqo {

// Copies `text` into a fixed field of `capacity` bytes, cutting it to
// capacity - 1 bytes so that the terminating zero always fits.
void CopyField(char* field, std::size_t capacity, const std::string& text);

// Menu centred, no height limit, wrapping; -1 on Esc.
int ShowMenu(const char* title, const char* bottom, const char* help_topic, const MenuItem* items, int count);
// Dialog of DialogItems[0..count), centred; the index of the closing item, -1 on Esc.
int ShowDialog(int width, int height, const char* help_topic, int count);
// Box of MessageLines[0..count); the button chosen, -1 on Esc (0 for a box
// without buttons).
int ShowMessage(uint32_t flags, int count, int buttons);
// Saves the whole screen into SavedScreen; restores it.
void SaveWholeScreen();
void RestoreSavedScreen();

// The whole screen saved for the lifetime of the object, and restored at its
// end on every way out.
class SavedWholeScreen {
 public:
  SavedWholeScreen() { SaveWholeScreen(); }
  ~SavedWholeScreen() { RestoreSavedScreen(); }
  SavedWholeScreen(const SavedWholeScreen&) = delete;
  SavedWholeScreen& operator=(const SavedWholeScreen&) = delete;
};

// The host's viewer on `path`: no title, whole screen, modal.
void ViewFile(const std::string& path);
// EditorControl; 0 when the host has no editor service.
int EditorCommand(int command, void* param);

}  // namespace velqo
