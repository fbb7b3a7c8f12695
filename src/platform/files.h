// Plain files that are only ever appended to.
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
  // exist. Null when it cannot be opened.
  virtual std::unique_ptr<AppendFile> OpenForAppend(const std::string& path) = 0;
  // The character that ends a directory in a module path.
  virtual char DirectorySeparator() const = 0;
};

}  // namespace velqo::platform
