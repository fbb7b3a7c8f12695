// Data folders held in memory, for tests that look at or damage what the
// plugin keeps without going to the disk. A full disk and a lock held by
// another run are switches.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/data_folder.h"

namespace velqo::testing {

class MemoryDataFolders : public platform::DataFolders {
 public:
  std::unique_ptr<platform::DataFolder> Open(const std::string& name) override;

  // The files of each folder, by name.
  std::map<std::string, std::map<std::string, std::string>> folders;
  bool full = false;          // every write fails, as on a full disk
  bool held_elsewhere = false;  // another run holds every lock
  std::set<std::string> locked;  // "FOLDER/NAME" of every lock held now
  int next_name = 1;
};

}  // namespace velqo::testing
