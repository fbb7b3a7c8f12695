// A temporary folder removed with everything in it when the object goes.
#pragma once

#include <string>

namespace velqo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing slash.
  const std::string& path() const { return path_; }
  // `path()/name`, created as a folder.
  std::string Make(const std::string& name) const;
  // `path()/name`.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // `path()/NNN` + suffix: the n-th (from 1) of the files a test server
  // keeps numbered in the order they came.
  std::string Numbered(int n, const std::string& suffix) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

}  // namespace velqo::testing
