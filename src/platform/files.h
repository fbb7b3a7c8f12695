// Plain files that are only ever appended to, and where the send log lives,
// in which text, and under which lock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velqo::platform {

// How the send log's lines are written on this system.
enum class LogEncoding {
  kCodePage866,  // the console's code page, each line ended by CR LF: the file manager's viewer reads it
  kUtf8,         // UTF-8, each line ended by LF: what tail, grep and less read
};

// A lock, held while the object lives.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class AppendFile {
 public:
  virtual ~AppendFile() = default;  // closes the file if Close was not called
  virtual bool Write(const char* data, std::size_t size) = 0;
  virtual bool Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` for appending at its end, creating it empty when it does not
  // exist: on POSIX systems with mode 0600, on Windows as any new file. Null
  // when it cannot be opened, and also when it is refused, with `*refused`
  // saying why after the path: a link (a symbolic link, a reparse point on
  // Windows), and on POSIX systems a file that is not the user's own or that
  // group or others may read or write. `*refused` is left empty otherwise.
  virtual std::unique_ptr<AppendFile> OpenForAppend(const std::string& path, std::string* refused) = 0;
  // The character that ends a directory in a module path.
  virtual char DirectorySeparator() const = 0;
  // Names the folder, with its trailing separator, that holds the send log
  // of the module in `module_folder`: that folder itself, or a folder of the
  // user's own for a module installed for everyone (whose folder users cannot
  // write), made when missing. False when no folder can be named or made.
  virtual bool LogFolder(const std::string& module_folder, std::string* folder) = 0;
  // `path` as a full path, so that it means the same file from any current
  // folder: a relative one is taken from the current folder. Unchanged when
  // it is full already; empty when the current folder cannot be told.
  virtual std::string FullPath(const std::string& path) = 0;
  // Empty when `path` names a file that can be opened for reading; else why
  // not, in the system's words ("No such file or directory").
  virtual std::string WhyUnreadable(const std::string& path) = 0;

  // The text of the send log here.
  virtual LogEncoding LogText() const { return LogEncoding::kCodePage866; }
  // Takes the lock of `path` (an exclusive lock on the file "PATH.lock",
  // made with mode 0600 when missing), waiting while another process holds
  // it, within a bound. Null when it cannot be taken.
  virtual std::unique_ptr<FileLock> Lock(const std::string&) { return nullptr; }
  // At most the last `size` bytes of the file at `path`. A file that does not
  // exist is empty; false when one that exists cannot be read (or is a link).
  virtual bool ReadTail(const std::string&, std::size_t, std::string*) { return false; }
  // Replaces the file at `path` with what `convert` makes of its bytes,
  // handed over in pieces in order (`last` true for the final call, which
  // may get no bytes): a new file in the same folder with the old one's
  // mode, synced, then renamed over it, and the folder synced. False leaves
  // the file as it was.
  using Conversion = std::function<std::string(std::string_view bytes, bool last)>;
  virtual bool Rewrite(const std::string&, const Conversion&) { return false; }
};

}  // namespace velqo::platform
