// The plugin's data folders on POSIX systems: folders of the configuration
// folder ($XDG_CONFIG_HOME/velqo/NAME/, beside the settings), mode 0700, their
// files 0600. Files are written through the configuration folder's safe
// writer (a new file, synced, renamed or linked into place, the folder
// synced; or many such files and one sync of the file system for them all);
// a lock is an flock on a file of the folder, which the system releases when
// the process ends however it ends.
#pragma once

#include "platform/data_folder.h"
#include "platform/posix/config_folder_posix.h"

namespace velqo::platform::posix {

// The largest file a data folder reads.
inline constexpr std::size_t kMaxDataFile = 1 << 20;

class PosixDataFolders final : public DataFolders {
 public:
  explicit PosixDataFolders(StoreFileOps& ops = SystemFileOps()) : ops_(ops) {}
  std::unique_ptr<DataFolder> Open(const std::string& name) override;

 private:
  StoreFileOps& ops_;
};

}  // namespace velqo::platform::posix
