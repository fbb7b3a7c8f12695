// Protection of secrets for the current user with a key of that user's own.
//
// The key is 32 random bytes in the file ".protection.key" of the
// configuration folder (mode 0600), made on first use. Protected bytes are
//
//     "VQP1"  24-byte nonce  ciphertext with its 16-byte tag
//
// sealed with XChaCha20-Poly1305 (the four leading bytes authenticated with
// them). Bytes made under another key, or changed in any way, do not open.
#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

constexpr char kKeyFile[] = ".protection.key";
constexpr uint8_t kMagic[4] = {'V', 'Q', 'P', '1'};
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kHeaderSize = sizeof kMagic + kNonceSize;

// A key that is wiped when it goes.
struct Key {
  std::array<uint8_t, kKeySize> bytes{};
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool ReadKey(int folder, Key* key) {
  std::vector<uint8_t> content;
  if (!ReadSmallFile(folder, kKeyFile, kKeySize, &content)) return false;
  const bool ok = content.size() == kKeySize;
  if (ok) std::memcpy(key->bytes.data(), content.data(), kKeySize);
  sodium_memzero(content.data(), content.size());
  return ok;
}

// The user's key; made when `create` and there is none yet. When two
// processes make one at once, the first to put it in place wins and the other
// takes that one.
bool LoadKey(bool create, Key* key) {
  FdCloser folder(OpenConfigFolder());
  if (folder.get() < 0) return false;
  if (ReadKey(folder.get(), key)) return true;
  if (!create || errno != ENOENT) return false;
  std::vector<uint8_t> fresh(kKeySize);
  randombytes_buf(fresh.data(), fresh.size());
  const bool written = WriteFileAtomically(folder.get(), kKeyFile, fresh, Replace::kNever, SystemFileOps());
  const bool raced = !written && errno == EEXIST;
  if (written) std::memcpy(key->bytes.data(), fresh.data(), kKeySize);
  sodium_memzero(fresh.data(), fresh.size());
  if (raced) return ReadKey(folder.get(), key);
  return written;
}

class SodiumProtection final : public DataProtection {
 public:
  std::optional<std::vector<uint8_t>> Protect(const std::vector<uint8_t>& plain) override {
    Key key;
    if (sodium_init() < 0 || !LoadKey(true, &key)) return std::nullopt;
    std::vector<uint8_t> sealed(kHeaderSize + plain.size() + kTagSize);
    std::memcpy(sealed.data(), kMagic, sizeof kMagic);
    uint8_t* nonce = sealed.data() + sizeof kMagic;
    randombytes_buf(nonce, kNonceSize);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kHeaderSize, &length, plain.data(), plain.size(),
                                               kMagic, sizeof kMagic, nullptr, nonce, key.bytes.data());
    sealed.resize(kHeaderSize + static_cast<std::size_t>(length));
    return sealed;
  }

  std::optional<std::vector<uint8_t>> Unprotect(const std::vector<uint8_t>& sealed) override {
    if (sealed.size() < kHeaderSize + kTagSize || std::memcmp(sealed.data(), kMagic, sizeof kMagic) != 0) {
      return std::nullopt;
    }
    Key key;
    // Opening never makes a key: without one nothing was sealed for this user.
    if (sodium_init() < 0 || !LoadKey(false, &key)) return std::nullopt;
    std::vector<uint8_t> plain(sealed.size() - kHeaderSize - kTagSize);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, sealed.data() + kHeaderSize,
                                                   sealed.size() - kHeaderSize, kMagic, sizeof kMagic,
                                                   sealed.data() + sizeof kMagic, key.bytes.data()) != 0) {
      return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(length));
    return plain;
  }
};

}  // namespace

DataProtection& Protection() {
  static SodiumProtection protection;
  return protection;
}

}  // namespace velqo::platform::posix
