// Who may page through the gateway: HTTP callers with a token
// (`Authorization: Bearer NAME.SECRET`) and SNPP clients with a LOGI name
// and password, both kept sealed with the user's protection key under the
// settings key, as the routes' passwords are (`velqo serve --add-token NAME`,
// `--add-login NAME`). A secret is compared in constant time and never
// logged; a token names its caller, so that limits count per caller.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velqo::gateway {

// A name of a token or login: 1 to 64 letters, digits, "-", "_" or "@".
bool UsableCallerName(std::string_view name);

class Access {
 public:
  // A new token for `name`, sealed in place of any it had; nothing, with
  // `why`, when it could not be stored.
  std::optional<std::string> AddToken(const std::string& name, std::string* why);
  // Stores `password` for LOGI `name`; false, with `why`, when it was not stored.
  bool AddLogin(const std::string& name, const std::string& password, std::string* why);

  // The caller a bearer token names, when it is one of the stored ones.
  std::optional<std::string> TokenCaller(std::string_view token);
  bool LoginMatches(std::string_view name, std::string_view password);

  // Forgets what was read, so that a token or login changed on the disk
  // counts at once (SIGHUP).
  void Forget();

 private:
  std::optional<std::string> Stored(const std::string& value_name);
  bool Matches(const std::string& value_name, std::string_view secret);

  std::mutex mutex_;
  std::map<std::string, std::string> known_;  // value name: secret that matched
};

}  // namespace velqo::gateway
