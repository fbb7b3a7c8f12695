// Sets (or unsets) an environment variable for one test and puts the old
// value back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velqo::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// No proxy of the machine stands between a test and its loopback server.
struct NoProxyEnv {
  ScopedEnv http{"http_proxy", std::nullopt};
  ScopedEnv https{"https_proxy", std::nullopt};
  ScopedEnv https_upper{"HTTPS_PROXY", std::nullopt};
  ScopedEnv all{"all_proxy", std::nullopt};
  ScopedEnv all_upper{"ALL_PROXY", std::nullopt};
};

}  // namespace velqo::testing
