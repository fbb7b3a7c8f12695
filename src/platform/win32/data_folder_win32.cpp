// The plugin's data folders on Windows: folders under the user's application
// data that mirror the settings key, %APPDATA%\Far\Plugins\Velqo\NAME\. A
// file is written to a new file first (made only by this call), flushed to
// the disk, then moved into place in one step (so every write is durable at
// once, and Sync has nothing left to do); a lock is a byte range of a file of
// the folder, which the system releases when the process ends.
#include <windows.h>

#include <cstdio>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

constexpr char kDataKey[] = "Far\\Plugins\\Velqo\\";

// A stem no other file is likely to have; the file system makes sure.
std::string RandomStem() {
  // Shared by all calls in the process, so two calls that read the same tick count still get
  // different stems.
  static LONG counter = 0;
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  const unsigned long long mix = (static_cast<unsigned long long>(ticks.QuadPart) * 0x9E3779B97F4A7C15ull) ^
                                 (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                                 static_cast<unsigned long long>(InterlockedIncrement(&counter));
  char stem[24];
  std::snprintf(stem, sizeof stem, "%016llx", mix);
  return stem;
}

// Makes each folder that is followed by a backslash, so the path must end in one for the last
// folder to be made. The search starts at index 3, past a drive root: "C:\Users\me\" makes
// "C:\Users", then "C:\Users\me".
bool MakeFolders(const std::string& path) {
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  // A plain file in the way also reports ERROR_ALREADY_EXISTS above, so only this check proves
  // that the path is a folder.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteWhole(HANDLE file, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(content.size() - done > 0x100000 ? 0x100000 : content.size() - done);
    // A write that succeeds with no bytes counts as a failure; otherwise the loop would never end.
    if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  // Put moves the file only after this flush, so the final name does not come to stand for content
  // still waiting in the cache.
  return FlushFileBuffers(file) != FALSE;
}

// Owns a handle whose first byte LockOpen has already locked, and gives up both lock and handle
// when destroyed. Lock and CreateHeld both hand one out.
class Win32Lock final : public HeldFile {
 public:
  explicit Win32Lock(HANDLE file) : file_(file) {}
  ~Win32Lock() override {
    // Offset 0 and length 1 must match the range LockOpen took. Unlocking first frees the byte at
    // once, where closing alone leaves the moment to the system.
    OVERLAPPED whole{};
    UnlockFileEx(file_, 0, 1, 0, &whole);
    CloseHandle(file_);
  }

  // Gives the position with each write, so the handle's file pointer does not matter: if a write
  // at offset 10 takes 4 bytes, the next goes to 14. Nothing is truncated, and a failure can leave
  // the earlier pieces written.
  bool WriteAt(uint64_t offset, const std::string& bytes, bool sync) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at{};
      const uint64_t position = offset + done;
      at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, &at) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return !sync || FlushFileBuffers(file_) != FALSE;
  }

 private:
  HANDLE file_;
};

// Locks the first byte of an open file without waiting.
LockResult LockOpen(HANDLE file) {
  OVERLAPPED whole{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) return LockResult::kTaken;
  const DWORD error = GetLastError();
  // These two codes are taken to mean that another handle holds the byte; any other error is a
  // real failure.
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::kBusy : LockResult::kFailed;
}

FileKind KindOf(DWORD attributes) {
  // Tested first because a link to a folder carries the directory attribute too and must still be
  // reported as a link.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kOther;
  return FileKind::kFile;
}

// Read and Remove accept both kinds of name. Create and Replace take only the first kind, Lock and
// CreateHeld only the second.
bool Usable(const std::string& name) { return UsableFileName(name) || UsableOwnFileName(name); }

// Sharing deletion is what lets CreateHeld rename its file while its own handle is still open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32DataFolder final : public DataFolder {
 public:
  explicit Win32DataFolder(std::string path) : path_(std::move(path)) {}

  // Tries up to eight random stems, going on to the next only when the name is already taken.
  // *name is set only on success.
  bool Create(const std::string& suffix, const std::string& content, std::string* name, Durable) override {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string candidate = RandomStem() + suffix;
      if (!UsableFileName(candidate)) return false;
      if (Put(candidate, content, false)) {
        *name = candidate;
        return true;
      }
      // Relies on Put leaving the error of the failed step in GetLastError, even after its own
      // clean-up.
      if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
  }

  bool Replace(const std::string& name, const std::string& content, Durable) override {
    return UsableFileName(name) && Put(name, content, true);
  }

  // Gives the whole file or nothing: on failure *content is empty. A file of exactly `limit` bytes
  // is still accepted, and an empty file succeeds.
  bool Read(const std::string& name, std::size_t limit, std::string* content) override {
    content->clear();
    if (!Usable(name)) return false;
    HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    bool ok = GetFileType(file) == FILE_TYPE_DISK && low != INVALID_FILE_SIZE && high == 0 && low <= limit;
    if (ok) {
      content->resize(low);
      DWORD done = 0;
      while (ok && done < low) {
        DWORD read = 0;
        // A file that shrinks after its size was taken ends in a read of 0 bytes, which fails the
        // call instead of returning a part.
        ok = ReadFile(file, &(*content)[done], low - done, &read, nullptr) && read > 0;
        done += read;
      }
    }
    CloseHandle(file);
    if (!ok) content->clear();
    return ok;
  }

  bool List(std::vector<FolderName>* names) override {
    names->clear();
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(Path("*").c_str(), &found);
    // No match counts as an empty folder; a folder that is itself gone gives another error and
    // fails.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") names->push_back({name, KindOf(found.dwFileAttributes)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
  }

  // A file that is already gone counts as removed, so the call can be repeated.
  bool Remove(const std::string& name, Durable) override {
    if (!Usable(name)) return false;
    if (DeleteFileA(Path(name).c_str())) return true;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }

  bool Sync() override { return true; }

  LockResult Lock(const std::string& name, bool make, std::unique_ptr<FolderLock>* lock) override {
    if (!UsableOwnFileName(name)) return LockResult::kFailed;
    HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              make ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // kMissing is reported only when the caller did not ask for the file to be made.
      return !make && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? LockResult::kMissing
                                                                                       : LockResult::kFailed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The attributes come from the open handle, so they describe the very file about to be locked,
    // not whatever the name may stand for later.
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      CloseHandle(file);
      return LockResult::kFailed;
    }
    const LockResult result = LockOpen(file);
    if (result != LockResult::kTaken) {
      CloseHandle(file);
      return result;
    }
    *lock = std::make_unique<Win32Lock>(file);
    return LockResult::kTaken;
  }

  std::unique_ptr<HeldFile> CreateHeld(const std::string& prefix, const std::string& content,
                                       std::string* name) override {
    // Locked under a name being written, then moved to its own: the name
    // never stands for a file that is not locked yet.
    const std::string temporary = Path(".new-" + RandomStem());
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (LockOpen(file) != LockResult::kTaken) {
      CloseHandle(file);
      DeleteFileA(temporary.c_str());
      return nullptr;
    }
    // From here `held` owns the handle, and the lock stays with the file through the rename below.
    auto held = std::make_unique<Win32Lock>(file);
    if (held->WriteAt(0, content, true)) {
      for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = prefix + RandomStem();
        if (!UsableOwnFileName(candidate)) break;
        // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, and the loop tries
        // another stem.
        if (MoveFileExA(temporary.c_str(), Path(candidate).c_str(), MOVEFILE_WRITE_THROUGH)) {
          *name = candidate;
          return held;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
      }
    }
    // Closes the handle before the delete, since Windows keeps a deleted file until its last
    // handle is closed.
    held.reset();
    DeleteFileA(temporary.c_str());
    return nullptr;
  }

 private:
  std::string Path(const std::string& name) const { return path_ + name; }

  // Into a new file first, then moved into place: replacing the old file or,
  // unless `replace`, only where none is. GetLastError tells why it failed.
  bool Put(const std::string& name, const std::string& content, bool replace) {
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
      temporary = Path(".new-" + RandomStem());
      // Shares nothing, so no other program can open the half-written file.
      file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteWhole(file, content);
    // Saved before CloseHandle can change it; it is used only when the write failed.
    const DWORD write_error = GetLastError();
    // The handle must be closed before the move, because it shares no delete access and would
    // block the rename.
    CloseHandle(file);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (written && MoveFileExA(temporary.c_str(), Path(name).c_str(), flags)) return true;
    const DWORD error = written ? GetLastError() : write_error;
    DeleteFileA(temporary.c_str());
    // DeleteFileA may have changed the last error, and Create decides from it whether to try
    // again.
    SetLastError(error);
    return false;
  }

  std::string path_;  // with its trailing backslash
};

class Win32DataFolders final : public DataFolders {
 public:
  std::unique_ptr<DataFolder> Open(const std::string& name) override {
    if (!UsableFileName(name)) return nullptr;
    char base[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("APPDATA", base, sizeof base);
    // 0 means the variable is unset or empty. When the buffer is too small, the call returns the
    // size it needs, which is at least sizeof base.
    if (length == 0 || length >= sizeof base) return nullptr;
    std::string path = base;
    if (path.back() != '\\') path += '\\';
    path += kDataKey + name;
    // The added backslash makes MakeFolders create the NAME folder too, not just its parents.
    if (!MakeFolders(path + "\\")) return nullptr;
    return std::make_unique<Win32DataFolder>(path + "\\");
  }
};

}  // namespace

DataFolders& UserDataFolders() {
  static Win32DataFolders folders;
  return folders;
}

}  // namespace velqo::platform::win32
