/*
 * Maps registry-style keys and values onto folders and one-line files. CreateKey walks a
 * backslash-separated path down from the configuration folder, one descriptor at a time, and hands
 * the last one to a FileKey, which then reaches its value files relative to it. Writes run through
 * StoredName and EncodeValue into an atomic file replacement; reads go the other way through
 * DecodeValue and its parsers. Encoder and decoder share the type name table and must change
 * together, or stored values stop reading back.
 */
#include "platform/posix/settings_store_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// The index is the type number in both directions, so the order is part of the file format.
constexpr const char* kTypeNames[] = {"REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD"};
constexpr std::size_t kMaxFileName = 255;

// A dot is refused only in first place: ".." becomes "%2E." and stays an ordinary name inside its
// folder.
bool KeptInName(unsigned char c, bool first) {
  if (c == '.') return !first;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHexByte(std::vector<uint8_t>* out, uint8_t byte, const char* digits) {
  out->push_back(static_cast<uint8_t>(digits[byte >> 4]));
  out->push_back(static_cast<uint8_t>(digits[byte & 15]));
}

bool ParseType(const std::string& word, uint32_t* type) {
  for (uint32_t i = 0; i < std::size(kTypeNames); ++i) {
    if (word == kTypeNames[i]) {
      *type = i;
      return true;
    }
  }
  // Ten digits are enough for 4294967295, and the limit keeps the 64-bit sum below from
  // overflowing before the range check.
  if (word.empty() || word.size() > 10) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  *type = static_cast<uint32_t>(value);
  return true;
}

bool ParseQuoted(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>* data) {
  // p is past the opening quote; the closing one must be the last byte.
  if (p == end || end[-1] != '"') return false;
  --end;
  while (p < end) {
    uint8_t c = *p++;
    if (c == '"') return false;
    if (c != '\\') {
      data->push_back(c);
      continue;
    }
    // The closing quote is already cut off, so in "ab\" the backslash has nothing left to escape
    // and the text is refused.
    if (p == end) return false;
    c = *p++;
    if (c == '\\' || c == '"') {
      data->push_back(c);
    } else if (c == 'x' && end - p >= 2 && HexDigit(p[0]) >= 0 && HexDigit(p[1]) >= 0) {
      // For \x41 this gives 4 * 16 + 1 = 65.
      data->push_back(static_cast<uint8_t>(HexDigit(p[0]) * 16 + HexDigit(p[1])));
      p += 2;
    } else {
      return false;
    }
  }
  data->push_back(0);
  return true;
}

bool ParseHex(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>* data) {
  // An odd count would leave half a byte, and the loop would read past the end.
  if ((end - p) % 2 != 0) return false;
  for (; p < end; p += 2) {
    const int high = HexDigit(p[0]), low = HexDigit(p[1]);
    if (high < 0 || low < 0) return false;
    data->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// Owns the folder descriptor and closes it at the end; the file operations are only referenced and
// must outlive the key.
class FileKey final : public RegistryKey {
 public:
  FileKey(int fd, StoreFileOps& ops) : fd_(fd), ops_(ops) {}
  ~FileKey() override { ::close(fd_); }

  bool QueryValue(const std::string& name, uint32_t* type, uint32_t* size) override {
    const std::string stored = StoredName(name);
    struct stat info {};
    if (stored.size() > kMaxFileName || ::fstatat(fd_, stored.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(info.st_mode)) {
      return false;  // a folder of that name is a key, not a value
    }
    // A damaged, foreign or oversized file still is a value; reading it is
    // what fails.
    std::vector<uint8_t> file, data;
    *type = kRegNone;
    // A decoding failure can still leave a type: "REG_SZ abc" reports REG_SZ with size 0, while an
    // unreadable file reports REG_NONE.
    if (!ReadSmallFile(fd_, stored, kMaxValueFile, &file) || !DecodeValue(file, type, &data)) data.clear();
    *size = static_cast<uint32_t>(data.size());
    return true;
  }

  bool ReadValue(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) override {
    std::vector<uint8_t> file;
    // When loading fails, type and data keep what the caller had in them.
    return Load(name, &file) && DecodeValue(file, type, data);
  }

  bool SetValue(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size) override {
    const std::string file = StoredName(name);
    if (file.size() > kMaxFileName) return false;
    return WriteFileAtomically(fd_, file, EncodeValue(type, std::vector<uint8_t>(data, data + size)),
                               Replace::kAlways, ops_);
  }

 private:
  bool Load(const std::string& name, std::vector<uint8_t>* file) {
    const std::string stored = StoredName(name);
    return stored.size() <= kMaxFileName && ReadSmallFile(fd_, stored, kMaxValueFile, file);
  }

  int fd_;
  StoreFileOps& ops_;
};

}  // namespace

std::string StoredName(const std::string& name) {
  if (name.empty()) return "@";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // "%" and "@" are escaped too, as %25 and %40, so two different names never share a file and
    // none meets the "@" of the empty name.
    if (KeptInName(c, i == 0)) {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::vector<uint8_t> EncodeValue(uint32_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  const std::string type_word = type < std::size(kTypeNames) ? kTypeNames[type] : std::to_string(type);
  out.assign(type_word.begin(), type_word.end());
  out.push_back(' ');
  // The reader adds one zero byte to quoted text, so data without a final zero must go out as hex
  // to come back unchanged.
  const bool text = (type == kRegSz || type == kRegExpandSz) && !data.empty() && data.back() == 0;
  if (text) {
    out.push_back('"');
    // Stops before the final zero; earlier ones are kept as \x00, so the bytes 41 00 00 become
    // "A\x00".
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
      const uint8_t c = data[i];
      if (c == '\\' || c == '"') {
        out.push_back('\\');
        out.push_back(c);
      } else if (c < 0x20 || c == 0x7F) {
        out.push_back('\\');
        out.push_back('x');
        AppendHexByte(&out, c, "0123456789ABCDEF");
      } else {
        out.push_back(c);
      }
    }
    out.push_back('"');
  } else {
    for (char c : std::string("hex:")) out.push_back(static_cast<uint8_t>(c));
    for (uint8_t c : data) AppendHexByte(&out, c, "0123456789abcdef");
  }
  out.push_back('\n');
  return out;
}

bool DecodeValue(const std::vector<uint8_t>& file, uint32_t* type, std::vector<uint8_t>* data) {
  *type = kRegNone;
  data->clear();
  const uint8_t* p = file.data();
  const uint8_t* end = p + file.size();
  // The line end must go first, since the quoted form needs its quote as the very last byte.
  if (end > p && end[-1] == '\n') --end;
  if (end > p && end[-1] == '\r') --end;
  const uint8_t* space = p;
  while (space < end && *space != ' ') ++space;
  if (!ParseType(std::string(p, space), type)) {
    *type = kRegNone;
    return false;
  }
  p = space;
  while (p < end && *p == ' ') ++p;
  const std::string hex_tag = "hex:";
  bool ok = false;
  if (p < end && *p == '"') {
    ok = ParseQuoted(p + 1, end, data);
  } else if (static_cast<std::size_t>(end - p) >= hex_tag.size() && std::equal(hex_tag.begin(), hex_tag.end(), p)) {
    ok = ParseHex(p + hex_tag.size(), end, data);
  }
  // Drops bytes that were parsed before the error, so a caller never sees part of a value.
  if (!ok) data->clear();
  return ok;
}

std::unique_ptr<RegistryKey> FileSettingsStore::CreateKey(const std::string& path, RegAccess) {
  int fd = OpenConfigFolder();
  std::size_t start = 0;
  // Empty parts are skipped, so doubled or trailing backslashes change nothing and an empty path
  // gives the configuration folder itself. A failed step sets fd to -1, which ends the walk.
  while (fd >= 0 && start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      const std::string folder = StoredName(path.substr(start, end - start));
      const int next = folder.size() <= kMaxFileName ? OpenOrMakeFolder(fd, folder) : -1;
      ::close(fd);
      fd = next;
    }
    start = end + 1;
  }
  if (fd < 0) return nullptr;
  return std::make_unique<FileKey>(fd, ops_);
}

Registry& SettingsStore() {
  static FileSettingsStore store;
  return store;
}

}  // namespace velqo::platform::posix
