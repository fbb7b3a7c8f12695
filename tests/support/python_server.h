// A test server written in Python (tests/support/NAME.py under Debian's
// python3), started with a folder of its own. The script prints one line
// once it serves and stops when its standard input closes, so it never
// outlives the test that started it.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"

namespace velqo::testing {

class PythonServer {
 public:
  // Starts tests/support/<script> FOLDER and waits, at most `limit_ms`, for
  // its first line. A server that does not come up fails the test; line()
  // is then empty.
  PythonServer(const std::string& script, int limit_ms);
  ~PythonServer();
  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;

  const std::string& line() const { return line_; }
  const TempDir& folder() const { return folder_; }
  // FOLDER/NNN<suffix>: the n-th thing (from 1) that the server kept.
  std::string Kept(int n, const std::string& suffix) const;

 private:
  TempDir folder_;
  pid_t pid_ = -1;
  int to_server_ = -1;
  std::string line_;
};

}  // namespace velqo::testing
