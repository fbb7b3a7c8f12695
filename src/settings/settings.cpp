/*
 * Keeps the plugin's texts, numbers and passwords as values under one registry key. Public calls
 * open that key afresh, so no handle is shared; the state in memory is the four Ras variables,
 * which LoadSettings fills. Texts and passwords are read through ReadStoredText, whose three-way
 * answer lets password callers tell a missing value from one that cannot be turned back. Texts and
 * sealed passwords are written through StoreValue, while TakeSerials writes its counter over the
 * key it has just read.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host_interface/msg_ids.h"
#include "platform/platform.h"
#include "text/whole_number.h"

namespace velqo {

std::string RasEntry;
std::string RasLogin;
std::string RasPass;
bool RasPassUnreadable = false;

namespace {

using platform::RegistryKey;

// Overwrites a buffer that held a password before it is released.
void Wipe(std::vector<uint8_t>& bytes) {
  // The volatile pointer keeps the compiler from dropping these writes, since nothing reads the
  // buffer again before it is freed.
  volatile uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  bytes.clear();
}

// A REG_DWORD's four bytes, least significant first.
uint32_t DwordOf(const std::vector<uint8_t>& data) {
  // The caller must have checked that four bytes are there. The top byte is cast before its shift
  // because it would otherwise be promoted to a signed int, which a byte of 0x80 or more would
  // overflow. Bytes 01 02 00 00 give 513.
  return data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
}

bool IsTextType(uint32_t type) { return type == platform::kRegSz || type == platform::kRegExpandSz; }

// The bytes of a stored text up to its first zero byte.
std::string TextOf(const std::vector<uint8_t>& data) {
  // With no zero byte the whole data is the text, as with an unsealed password, which carries no
  // terminator.
  auto end = std::find(data.begin(), data.end(), uint8_t{0});
  return std::string(data.begin(), end);
}

enum class Read { kMissing, kText, kUnreadable };

// A stored text: missing, read, or present but unreadable or of a type that
// holds no text. An empty value (data size 0) reads as the empty text. With
// `protected_bytes`, a REG_BINARY value is the protected form of the text.
Read ReadStoredText(RegistryKey* key, const char* name, bool protected_bytes, std::string* text) {
  // Emptied first, so that each early return below leaves no text of an earlier read behind.
  text->clear();
  uint32_t type = 0, size = 0;
  // Asking for type and size first separates the two failures: one here counts as missing, one in
  // ReadValue below as present but unreadable.
  if (key == nullptr || !key->QueryValue(name, &type, &size)) return Read::kMissing;
  std::vector<uint8_t> data;
  if (!key->ReadValue(name, &type, &data)) return Read::kUnreadable;
  if (data.empty()) return Read::kText;
  // A password stored as plain text skips this branch and is read as it stands. A binary value
  // read without `protected_bytes` ends as unreadable.
  if (protected_bytes && type == platform::kRegBinary) {
    std::optional<std::vector<uint8_t>> plain = platform::Current().protection->Unprotect(data);
    if (!plain) return Read::kUnreadable;
    // After the swap `data` holds the password and `*plain` the sealed bytes, so the Wipe after
    // TextOf is the one that clears the password.
    data.swap(*plain);
    Wipe(*plain);
  } else if (!IsTextType(type)) {
    return Read::kUnreadable;
  }
  *text = TextOf(data);
  Wipe(data);
  return Read::kText;
}

bool StoreValue(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
  std::unique_ptr<RegistryKey> key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite);
  if (!key) return false;
  return key->SetValue(name, type, data.data(), static_cast<uint32_t>(data.size()));
}

}  // namespace

void LoadSettings() {
  std::unique_ptr<RegistryKey> key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kFull);
  // A value of a type that holds no text is treated as not set.
  ReadStoredText(key.get(), kRasEntryValue, false, &RasEntry);
  ReadStoredText(key.get(), kRasLoginValue, false, &RasLogin);
  // The password may also be a plain text left by an older writer.
  RasPassUnreadable = ReadStoredText(key.get(), kRasPassValue, true, &RasPass) == Read::kUnreadable;
}

int ProtectionReport(int otherwise) {
  return platform::Current().protection->KeyRefused() ? MErrKeyRefused : otherwise;
}

std::optional<int32_t> StoredNumber(const char* name) {
  std::unique_ptr<RegistryKey> key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kFull);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!key || !key->ReadValue(name, &type, &data)) return std::nullopt;
  // The number is signed: FF FF FF FF reads as -1. A REG_DWORD of another size falls through to
  // nothing.
  if (type == platform::kRegDword && data.size() == 4) {
    return static_cast<int32_t>(DwordOf(data));
  }
  if (IsTextType(type)) return ReadWholeNumber(TextOf(data));
  return std::nullopt;
}

int StoredNumberOr(const char* name, int fallback, int lowest, int highest) {
  const std::optional<int32_t> number = StoredNumber(name);
  // Both bounds are allowed values. A number outside them is replaced, not clamped: with 1 to 72
  // and fallback 24, a stored 100 gives 24.
  return number && *number >= lowest && *number <= highest ? *number : fallback;
}


bool SaveSetting(const std::string& name, const std::string& text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  // The terminating zero is part of the stored data, so an empty text is one byte long; TextOf
  // cuts it off again.
  data.push_back(0);
  return StoreValue(name, platform::kRegSz, data);
}

std::string LoadSetting(const std::string& name) {
  std::unique_ptr<RegistryKey> key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kFull);
  std::string text;
  ReadStoredText(key.get(), name.c_str(), false, &text);
  return text;
}

ProtectedSetting LoadProtectedSetting(const std::string& name) {
  std::unique_ptr<RegistryKey> key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kFull);
  ProtectedSetting setting;
  // A missing password gives an empty text with `unreadable` false, the same as a stored empty
  // one.
  setting.unreadable = ReadStoredText(key.get(), name.c_str(), true, &setting.text) == Read::kUnreadable;
  return setting;
}

uint32_t TakeSerials(const std::string& name, uint32_t count) {
  std::unique_ptr<RegistryKey> key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kFull);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  uint32_t last = 0;
  if (key && key->ReadValue(name, &type, &data) && type == platform::kRegDword && data.size() == 4) {
    last = DwordOf(data);
  }
  // With 41 stored and a count of 3, 44 is written and 42 returned, so the caller owns 42 to 44.
  // When nothing usable is stored, `last` is 0 and the first number is 1.
  const uint32_t taken = last + count;
  // The byte order must match DwordOf, which reads the counter back: 300 is written as 2C 01 00
  // 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(taken), static_cast<uint8_t>(taken >> 8),
                            static_cast<uint8_t>(taken >> 16), static_cast<uint8_t>(taken >> 24)};
  if (key) key->SetValue(name, platform::kRegDword, bytes, sizeof bytes);
  return last + 1;
}

bool SaveProtectedSetting(const std::string& name, const std::string& text) {
  std::vector<uint8_t> plain(text.begin(), text.end());
  std::optional<std::vector<uint8_t>> sealed = platform::Current().protection->Protect(plain);
  // Wiped before the result is looked at, so the copy is cleared when sealing fails too.
  Wipe(plain);
  // Without protection the password is not stored at all: never in the clear.
  if (!sealed) return false;
  return StoreValue(name, platform::kRegBinary, *sealed);
}

bool SaveSecretSetting(const std::string& name, const std::string& text) {
  // The empty text is stored as REG_SZ, which LoadProtectedSetting reads back without calling
  // Unprotect, so a lost key cannot make it unreadable.
  return text.empty() ? SaveSetting(name, text) : SaveProtectedSetting(name, text);
}

const char* SmtpTlsWord(SmtpTls tls) {
  switch (tls) {
    case SmtpTls::kOffered: return "offered";
    case SmtpTls::kRequired: return "required";
    case SmtpTls::kImplicit: return "implicit";
    case SmtpTls::kNever: return "never";
  }
  // Reached only by a number cast to SmtpTls that is none of its values.
  return "offered";
}

std::optional<SmtpTls> SmtpTlsNamed(const std::string& word) {
  // Trying each value against SmtpTlsWord keeps one list of words for both directions. The enum
  // must stay numbered from 0 without gaps, and kSmtpTlsCount must grow with it.
  for (int i = 0; i < kSmtpTlsCount; ++i) {
    const SmtpTls tls = static_cast<SmtpTls>(i);
    const std::string name = SmtpTlsWord(tls);
    if (name.size() != word.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < name.size() && same; ++c) {
      // Only `word` is folded to lower case, and only A to Z, whatever the locale; SmtpTlsWord
      // must therefore give lower-case words. The length check above keeps word[c] in range.
      same = name[c] == (word[c] >= 'A' && word[c] <= 'Z' ? static_cast<char>(word[c] - 'A' + 'a') : word[c]);
    }
    if (same) return tls;
  }
  return std::nullopt;
}

SmtpTls StoredSmtpTls() { return SmtpTlsNamed(LoadSetting(kSmtpTlsValue)).value_or(SmtpTls::kOffered); }

}  // namespace velqo
