#include <windows.h>
#include <wincrypt.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

std::vector<uint8_t> TakeBlob(DATA_BLOB* blob) {
  std::vector<uint8_t> bytes(blob->pbData, blob->pbData + blob->cbData);
  SecureZeroMemory(blob->pbData, blob->cbData);
  LocalFree(blob->pbData);
  return bytes;
}

// The Windows data protection of the current user: only the same user on the
// same machine (or the user's roaming profile) can turn the bytes back.
class Win32Protection final : public DataProtection {
 public:
  std::optional<std::vector<uint8_t>> Protect(const std::vector<uint8_t>& plain) override {
    // An empty text is protected too (an empty password); the service wants
    // a pointer to its data even then.
    BYTE none = 0;
    DATA_BLOB in{static_cast<DWORD>(plain.size()), plain.empty() ? &none : const_cast<BYTE*>(plain.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Velqo", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      return std::nullopt;
    }
    return TakeBlob(&out);
  }

  std::optional<std::vector<uint8_t>> Unprotect(const std::vector<uint8_t>& protected_bytes) override {
    if (protected_bytes.empty()) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(protected_bytes.size()), const_cast<BYTE*>(protected_bytes.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      return std::nullopt;
    }
    return TakeBlob(&out);
  }

  // The key is the system's own, kept for the user by the system.
  bool KeyRefused() override { return false; }
};

}  // namespace

DataProtection& Protection() {
  static Win32Protection protection;
  return protection;
}

}  // namespace velqo::platform::win32
