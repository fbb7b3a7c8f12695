// Protection of secrets for the current user with a key of that user's own.
//
// The key is 32 random bytes in the file "protection.key" of the data folder
// ($XDG_DATA_HOME/velqo, ~/.local/share/velqo), mode 0600, made on first use.
// It is kept apart from the settings, so that a copy of the settings folder
// does not carry the key to the password it holds. A key that an earlier
// version kept beside the settings (".protection.key" in the configuration
// folder) is moved there on first use, and the password sealed under it
// still opens. A key file that is a link, that another user owns, or that
// anyone else may read or change is refused, and nothing opens or is sealed
// until it is put right. Protected bytes are
//
//     "VQP1"  24-byte nonce  ciphertext with its 16-byte tag
//
// sealed with XChaCha20-Poly1305 (the four leading bytes authenticated with
// them). Bytes made under another key, or changed in any way, do not open.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

constexpr char kKeyFile[] = "protection.key";    // in the data folder
constexpr char kOldKeyFile[] = ".protection.key";  // where earlier versions kept it: the configuration folder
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

enum class KeyFound { kRead, kMissing, kRefused, kUnusable };

// Reads a key file, only when it is safe to use: a regular file, not a link,
// of this user's own, that nobody else may read or change.
KeyFound ReadKeyFile(int folder, const char* name, Key* key) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return KeyFound::kMissing;
    return errno == ELOOP ? KeyFound::kRefused : KeyFound::kUnusable;
  }
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return KeyFound::kUnusable;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return KeyFound::kRefused;
  if (info.st_size != static_cast<off_t>(kKeySize)) return KeyFound::kUnusable;  // damaged
  std::size_t done = 0;
  while (done < kKeySize) {
    const ssize_t n = ::read(fd, key->bytes.data() + done, kKeySize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return KeyFound::kUnusable;
    done += static_cast<std::size_t>(n);
  }
  return KeyFound::kRead;
}

// Puts `key` into the data folder unless a key is there already; then the
// one that is there. kRead when `key` holds the key of the data folder.
KeyFound PlaceKey(int data, Key* key) {
  std::vector<uint8_t> bytes(key->bytes.begin(), key->bytes.end());
  const bool written = WriteFileAtomically(data, kKeyFile, bytes, Replace::kNever, SystemFileOps());
  const bool raced = !written && errno == EEXIST;
  sodium_memzero(bytes.data(), bytes.size());
  // When two processes place one at once, the first wins and the other takes that one.
  if (raced) return ReadKeyFile(data, kKeyFile, key);
  return written ? KeyFound::kRead : KeyFound::kUnusable;
}

// The key that an earlier version kept beside the settings, moved into the
// data folder: written there first, then taken away from its old place.
KeyFound MoveOldKey(int data, Key* key) {
  const std::string config_path = ConfigFolderPath();
  if (config_path.empty()) return KeyFound::kMissing;
  FdCloser config(::open(config_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (config.get() < 0) return KeyFound::kMissing;
  const KeyFound old = ReadKeyFile(config.get(), kOldKeyFile, key);
  if (old != KeyFound::kRead) return old;
  const KeyFound placed = PlaceKey(data, key);
  // The old file goes only once the key is safely in its new place; another
  // process that moved it first has put the same key there.
  if (placed == KeyFound::kRead && ::unlinkat(config.get(), kOldKeyFile, 0) == 0) ::fsync(config.get());
  return placed;
}

// The user's key; made when `create` and there is none yet, neither in its
// place nor in the old one.
KeyFound LoadKey(bool create, Key* key) {
  FdCloser data(OpenUserFolder(DataFolderPath()));
  if (data.get() < 0) return KeyFound::kUnusable;
  KeyFound found = ReadKeyFile(data.get(), kKeyFile, key);
  if (found == KeyFound::kMissing) found = MoveOldKey(data.get(), key);
  if (found != KeyFound::kMissing || !create) return found;
  randombytes_buf(key->bytes.data(), key->bytes.size());
  return PlaceKey(data.get(), key);
}

class SodiumProtection final : public DataProtection {
 public:
  std::optional<std::vector<uint8_t>> Protect(const std::vector<uint8_t>& plain) override {
    Key key;
    if (sodium_init() < 0 || Load(true, &key) != KeyFound::kRead) return std::nullopt;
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
    if (sodium_init() < 0 || Load(false, &key) != KeyFound::kRead) return std::nullopt;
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

  bool KeyRefused() override {
    Key key;
    return Load(false, &key) == KeyFound::kRefused;
  }

  std::unique_ptr<ProtectionHold> Hold() override { return std::make_unique<KeptKey>(*this); }

  std::string KeyTag() override {
    Key key;
    if (sodium_init() < 0) return "refused";
    switch (Load(false, &key)) {
      case KeyFound::kRead: break;
      case KeyFound::kMissing: return "missing";
      case KeyFound::kRefused:
      case KeyFound::kUnusable: return "refused";
    }
    // A keyed hash of a fixed text: it names the key and tells nothing of it.
    static constexpr char kTagText[] = "velqo protection key tag";
    uint8_t tag[8];
    crypto_generichash(tag, sizeof tag, reinterpret_cast<const uint8_t*>(kTagText), sizeof kTagText - 1,
                       key.bytes.data(), key.bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : tag) {
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
    return text;
  }

 private:
  // The key read once for as long as a hold lives.
  class KeptKey final : public ProtectionHold {
   public:
    explicit KeptKey(SodiumProtection& owner) : owner_(owner) { ++owner_.holds_; }
    ~KeptKey() override {
      if (--owner_.holds_ == 0) owner_.kept_.reset();
    }

   private:
    SodiumProtection& owner_;
  };

  KeyFound Load(bool create, Key* key) {
    if (holds_ > 0 && kept_) {
      key->bytes = kept_->bytes;
      return KeyFound::kRead;
    }
    const KeyFound found = LoadKey(create, key);
    if (holds_ > 0 && found == KeyFound::kRead) {
      kept_ = std::make_unique<Key>();
      kept_->bytes = key->bytes;
    }
    return found;
  }

  int holds_ = 0;
  std::unique_ptr<Key> kept_;
};

}  // namespace

DataProtection& Protection() {
  static SodiumProtection protection;
  return protection;
}

}  // namespace velqo::platform::posix
