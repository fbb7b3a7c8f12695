// The per-user folders of the plugin (its configuration, and its state for an
// installed module) and the safe writing of the small files kept in them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velqo::platform::posix {

// The file operations that a file replacement goes through. Tests put a
// failing one in place to show that a full disk or a failed rename keeps the
// old file.
class StoreFileOps {
 public:
  virtual ~StoreFileOps() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);
  virtual int Rename(int dir_fd, const char* from, const char* to);
  virtual int Link(int dir_fd, const char* from, const char* to);
  // Syncs the whole file system that holds `fd`: many files at once.
  virtual int SyncFileSystem(int fd);
};

// The plain system calls.
StoreFileOps& SystemFileOps();

// Every per-user folder of the plugin follows one rule: $XDG_..._HOME/velqo
// when the variable holds an absolute path, else the same under the home
// folder, which is $HOME when that is an absolute path, else the account's
// own. Looked up anew at every call. Empty when no home folder is known.

// $XDG_CONFIG_HOME/velqo (~/.config/velqo): the settings and the serial links.
std::string ConfigFolderPath();

// $XDG_DATA_HOME/velqo (~/.local/share/velqo): the protection key, kept apart
// from the settings that it protects.
std::string DataFolderPath();

// Velqo's own folders (the velqo/ folders under $XDG_CONFIG_HOME,
// $XDG_DATA_HOME and $XDG_STATE_HOME, never their parents, which are often
// links) must be the user's own, no symbolic link, and closed to group and
// others. Empty when `path` is such a folder or does not exist yet (it is
// then made so); else what is wrong with it, in words that follow its name
// ("is a symbolic link", "belongs to another user", "is open to group or
// others (mode 0777)", "is not a folder").
std::string FolderRefusal(const std::string& path);

// The settings (and outbox) folder and the data folder of the protection
// key by that rule: what is sent comes from them, so someone else's hand in
// either stops a run before anything is sent. Empty when both are fine; else
// the message that says which and why.
std::string KeptFoldersRefusal();

// The same rule for a file that holds what is the user's alone (the send
// log), looked at through its open descriptor.
std::string FileRefusal(int fd);

// Opens the folder `path`, creating it and its missing parents with mode
// 0700. A descriptor of the folder, or -1.
int OpenUserFolder(const std::string& path);

// Opens the configuration folder, as OpenUserFolder.
int OpenConfigFolder();

// $XDG_STATE_HOME/velqo (~/.local/state/velqo).
std::string StateFolderPath();

// Creates the folder `path` and its missing parents with mode 0700 (folders
// that exist are left as they are). False when it is not a folder afterwards.
bool MakePrivateFolders(const std::string& path);

// Opens the folder `name` inside `dir_fd`, creating it with mode 0700 when it
// does not exist. A symbolic link is not followed. A descriptor, or -1.
int OpenOrMakeFolder(int dir_fd, const std::string& name);

enum class Replace { kAlways, kNever };

// Writes `content` as the file `name` in `dir_fd`, mode 0600: into a new file
// first, synced, then moved over the old one in one step (kAlways) or put in
// place only when no file of that name exists yet (kNever), and the folder
// synced. On failure the old file is unchanged and no new file is left
// behind; errno tells why (EEXIST: kNever found a file). Without `sync`
// neither the file nor the folder is synced here: the caller makes them
// durable later, many at once (SyncFileSystem).
bool WriteFileAtomically(int dir_fd, const std::string& name, const std::vector<uint8_t>& content, Replace mode,
                         StoreFileOps& ops, bool sync = true);

// Reads the regular file `name` in `dir_fd` (a link is not followed) if it is
// at most `limit` bytes. False when it is missing, not a regular file, too
// large or unreadable; errno tells why.
bool ReadSmallFile(int dir_fd, const std::string& name, std::size_t limit, std::vector<uint8_t>* content);

// Closes a descriptor when it goes.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser();
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace velqo::platform::posix
