// A helper script of tests/support run under Debian's python3 as a child of
// the test: it reports on its first line of output and stops when its
// standard input closes, so it never outlives the test that started it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velqo::testing {

class HelperProcess {
 public:
  // Starts tests/support/`script` with `arguments`. A script that cannot be
  // started fails the test; started() is then false.
  HelperProcess(const std::string& script, const std::vector<std::string>& arguments);
  // Closes its input and waits (at most a few seconds) for it to end, then
  // ends it with SIGTERM, and at last SIGKILL.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Its first line of output, without the line end, waited for at most
  // `limit_ms`; what came so far when the time passed or it ended first.
  std::string FirstLine(int limit_ms);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// The port named `name` in a helper's first line of JSON
// ({"https": 40001, "other_ca": 40002}); 0 when it names none.
int PortIn(const std::string& ports_line, const std::string& name);

}  // namespace velqo::testing
