// What answers the plugin's calls: the terminal, or the answers script.
// Texts arrive as the plugin gave them, in CP866.
#pragma once

#include <string>
#include <vector>

#include "history_store.h"
#include "host_interface/host_records.h"

namespace velqo::host {

struct MenuRequest {
  int x = -1, y = -1, max_height = 0;
  uint32_t flags = 0;
  std::string title, bottom;
  const MenuItem* items = nullptr;
  int count = 0;
  std::string help;  // the help topic, "" for none
};

struct DialogRequest {
  int x1 = -1, y1 = -1, x2 = 0, y2 = 0;
  DialogItem* items = nullptr;
  int count = 0;
  std::string help;  // the help topic, "" for none
};

struct MessageRequest {
  uint32_t flags = 0;
  std::vector<std::string> lines;    // the title first, then the lines
  std::vector<std::string> buttons;  // captions
};

// The way a run is ended from inside a call: the reason, and the exit status.
struct RunEnd {
  int status;
  std::string message;
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  // The chosen index, -1 for Esc.
  virtual int Menu(const MenuRequest& request) = 0;
  // Fills the items as the user left them; the index of the closing item, -1 for Esc.
  virtual int Dialog(const DialogRequest& request, const HistoryStore& history) = 0;
  // With buttons: the chosen button, -1 for Esc. Without: draws it and returns 0.
  virtual int Message(const MessageRequest& request) = 0;
  // The whole screen, under a number that is neither 0 nor -1.
  virtual void SaveScreen(std::intptr_t handle) = 0;
  // False when the number names no saved screen.
  virtual bool RestoreScreen(std::intptr_t handle) = 0;
  // Shows a file until the user closes it; false when it cannot be read.
  virtual bool Viewer(const std::string& path) = 0;
};

}  // namespace velqo::host
