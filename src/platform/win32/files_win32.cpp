#include <windows.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

class Win32AppendFile final : public AppendFile {
 public:
  explicit Win32AppendFile(HANDLE file) : file_(file) {}
  ~Win32AppendFile() override { Close(); }

  bool Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(file_, data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      size -= written;
    }
    return true;
  }

  bool Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return true;
    const BOOL ok = CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE file_;
};

class Win32FileSystem final : public FileSystem {
 public:
  // Append-only access: every write lands at the current end of the file,
  // even when another program has added to it meanwhile. Others may read
  // (the host's viewer), write and delete while it is open.
  // A link (a reparse point: a symbolic link, a junction) planted in its
  // place is opened as itself, never followed, and refused.
  std::unique_ptr<AppendFile> OpenForAppend(const std::string& path, std::string* refused) override {
    refused->clear();
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // The name's attributes too: not every system tells a link by its handle.
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD named = GetFileAttributesA(path.c_str());
    constexpr DWORD kRefused = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & kRefused) != 0 ||
        named == INVALID_FILE_ATTRIBUTES || (named & kRefused) != 0) {
      *refused = "is a link (a reparse point) or no plain file";
      CloseHandle(file);
      return nullptr;
    }
    return std::make_unique<Win32AppendFile>(file);
  }
  char DirectorySeparator() const override { return '\\'; }
  // The plugin lives in a folder of the user's own host, so its log stays beside it.
  bool LogFolder(const std::string& module_folder, std::string* folder) override {
    *folder = module_folder;
    return true;
  }

  std::string FullPath(const std::string& path) override {
    if (path.empty()) return path;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return "";
    return std::string(full, length);
  }

  std::string WhyUnreadable(const std::string& path) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return "";
    }
    const DWORD error = GetLastError();
    char words[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   words, sizeof words, nullptr);
    std::string text(words, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.')) text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
  }
};

}  // namespace

FileSystem& Files() {
  static Win32FileSystem files;
  return files;
}

}  // namespace velqo::platform::win32
