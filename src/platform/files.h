// Plain files that are only ever appended to, and where the send log lives.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velqo::platform {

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
};

}  // namespace velqo::platform
