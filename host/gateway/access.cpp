/*
 * Creates, stores and checks the secrets of the gateway's callers. Adding one seals it through
 * Store under a value name made from the caller's name, then calls Forget; checking one goes
 * through Matches, which looks at the secrets in memory that matched before and then at the sealed
 * value on the disk. The map of matched secrets is shared between threads under the mutex, while
 * the stored values are reached without it when adding.
 */
#include "access.h"

#include <sodium.h>

#include <vector>

#include "platform/posix/posix_layers.h"
#include "settings/settings.h"

namespace velqo::gateway {
namespace {

// The gateway's own key under the plugin's settings key.
const std::string kGatewayKey = std::string(kSettingsKey) + "Gateway\\";

// The two prefixes keep a token and a login of the same name apart, so "ops" can have both.
std::string TokenValue(const std::string& name) { return "token." + name; }
std::string LoginValue(const std::string& name) { return "login." + name; }

bool Store(const std::string& value_name, const std::string& secret, std::string* why) {
  platform::DataProtection& protection = platform::posix::Protection();
  const std::vector<uint8_t> plain(secret.begin(), secret.end());
  const std::optional<std::vector<uint8_t>> sealed = protection.Protect(plain);
  // Nothing is written unless sealing worked, so a failure here leaves an earlier secret of that
  // name in place.
  if (!sealed) {
    *why = protection.KeyRefused() ? "the protection key is not safe to use (it must be the user's own, mode 0600)"
                                   : "the secret could not be sealed";
    return false;
  }
  std::unique_ptr<platform::RegistryKey> key =
      platform::posix::SettingsStore().CreateKey(kGatewayKey, platform::RegAccess::kWrite);
  if (!key || !key->SetValue(value_name, platform::kRegBinary, sealed->data(), static_cast<uint32_t>(sealed->size()))) {
    *why = "the settings could not be written";
    return false;
  }
  return true;
}

}  // namespace

// Names become part of a value name in the settings, and a token is split at its first dot, so
// neither a dot nor a backslash may be let in here.
bool UsableCallerName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '@';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::string> Access::AddToken(const std::string& name, std::string* why) {
  if (!UsableCallerName(name)) {
    *why = "\"" + name + "\" is no name for a token (letters, digits, - _ @, at most 64)";
    return std::nullopt;
  }
  // libsodium must be initialised before its random numbers are used; a second call is harmless
  // and returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) {
    *why = "no random numbers";
    return std::nullopt;
  }
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  // Two hex digits a byte and the closing zero: 32 bytes need 65 characters, so a token for "ops"
  // is "ops." and 64 digits.
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  sodium_memzero(random, sizeof random);
  const std::string token = name + "." + hex;
  sodium_memzero(hex, sizeof hex);
  if (!Store(TokenValue(name), token, why)) return std::nullopt;
  // Forget comes after Store: cleared earlier, the map could be filled again with the old secret
  // by a check running meanwhile.
  Forget();
  return token;
}

bool Access::AddLogin(const std::string& name, const std::string& password, std::string* why) {
  if (!UsableCallerName(name)) {
    *why = "\"" + name + "\" is no login name (letters, digits, - _ @, at most 64)";
    return false;
  }
  if (password.empty()) {
    *why = "the password is empty";
    return false;
  }
  if (!Store(LoginValue(name), password, why)) return false;
  Forget();
  return true;
}

std::optional<std::string> Access::Stored(const std::string& value_name) {
  std::unique_ptr<platform::RegistryKey> key =
      platform::posix::SettingsStore().CreateKey(kGatewayKey, platform::RegAccess::kFull);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // A value of another type counts as none, like a missing one.
  if (!key || !key->ReadValue(value_name, &type, &data) || type != platform::kRegBinary) return std::nullopt;
  const std::optional<std::vector<uint8_t>> plain = platform::posix::Protection().Unprotect(data);
  if (!plain) return std::nullopt;
  std::string secret(plain->begin(), plain->end());
  return secret;
}

bool Access::Matches(const std::string& value_name, std::string_view secret) {
  // Held during the disk read too. Forget takes the same mutex, which is not recursive, so it must
  // not be called from here.
  std::lock_guard<std::mutex> hold(mutex_);
  auto equal = [&](const std::string& known) {
    // sodium_memcmp compares one given length, so the sizes have to agree first.
    return known.size() == secret.size() && sodium_memcmp(known.data(), secret.data(), secret.size()) == 0;
  };
  const auto found = known_.find(value_name);
  if (found != known_.end() && equal(found->second)) return true;
  // A miss in memory is not final: a secret newly stored on the disk is found here without Forget.
  // Only a match is remembered, so wrong secrets never fill the map.
  const std::optional<std::string> stored = Stored(value_name);
  if (!stored || !equal(*stored)) return false;
  known_[value_name] = *stored;
  return true;
}

std::optional<std::string> Access::TokenCaller(std::string_view token) {
  const std::size_t dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string name(token.substr(0, dot));
  // The whole token is compared, name included, because AddToken stored it that way.
  if (!UsableCallerName(name) || !Matches(TokenValue(name), token)) return std::nullopt;
  return name;
}

bool Access::LoginMatches(std::string_view name, std::string_view password) {
  const std::string login(name);
  return UsableCallerName(login) && !password.empty() && Matches(LoginValue(login), password);
}

void Access::Forget() {
  std::lock_guard<std::mutex> hold(mutex_);
  known_.clear();
}

}  // namespace velqo::gateway
