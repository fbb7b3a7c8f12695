// The gateway's way into the module for taking pages: the module is loaded
// into the gateway's process as every run loads it, and each send is a page
// in one line that the module keeps in the gateway's outbox, due at once,
// without sending it (the delivery runs sends them). One send at a time:
// the module serves one opening at a time.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velqo::gateway {

// One page that a send kept: the id it is for, its part, and its entry file.
struct KeptEntry {
  std::string pager;
  std::string part;
  std::string entry;
};

struct IntakeResult {
  bool ok = false;
  bool bad_input = false;  // the route refused the send's options, values or text
  std::string why;         // what the module said, when not ok
  std::vector<KeptEntry> entries;
};

class ModuleIntake {
 public:
  ModuleIntake();
  ~ModuleIntake();

  // Loads the module (`plugin`, or the one that goes with `program`) and
  // tells it the gateway's outbox folder; false, with `why`, when it cannot.
  bool Load(const std::string& program, const std::string& plugin, const std::string& outbox_folder, std::string* why);
  // The module that was loaded, by its full path.
  const std::string& module_path() const { return module_path_; }

  // Keeps the pages of the one-line send `words` (the verb first; texts in
  // UTF-8).
  IntakeResult Keep(const std::vector<std::string>& words);

  struct Loaded;

 private:
  std::mutex mutex_;
  std::unique_ptr<Loaded> loaded_;
  std::string module_path_;
};

}  // namespace velqo::gateway
