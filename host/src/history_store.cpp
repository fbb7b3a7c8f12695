#include "history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "cp866_text.h"

namespace velqo::host {
namespace {

// Creates `dir` and its missing parents, the last one private to the user.
bool MakeFolder(const std::string& dir) {
  std::string path;
  std::size_t from = 0;
  while (from != std::string::npos) {
    const std::size_t slash = dir.find('/', from + 1);
    path = dir.substr(0, slash);
    from = slash;
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), from == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info{};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string HistoryStore::DefaultDir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/velqo";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/state/velqo";
}

bool HistoryStore::ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

std::vector<std::string> HistoryStore::Entries(const std::string& name) const {
  std::vector<std::string> entries;
  if (!ValidName(name)) return entries;
  std::ifstream in(PathOf(name), std::ios::binary);
  std::string line;
  while (std::getline(in, line) && entries.size() < kMaxEntries) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // A line that is not UTF-8 (edited by hand) is taken as CP866 bytes.
    entries.push_back(Utf8ToCp866(line).value_or(line));
  }
  return entries;
}

bool HistoryStore::Add(const std::string& name, const std::string& entry) {
  if (!ValidName(name) || entry.empty()) return true;
  std::vector<std::string> entries = Entries(name);
  entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
  entries.insert(entries.begin(), entry);
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);

  std::string data;
  for (const std::string& text : entries) {
    std::string line = Cp866ToUtf8(text);
    // A line break inside an entry would split it in two.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    data += line + "\n";
  }
  if (!MakeFolder(dir_)) return false;
  // Written beside the list and renamed over it, so a list is never half
  // written; the dot keeps the temporary name apart from every list's name.
  const std::string temp = dir_ + "/." + name + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data);
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), PathOf(name).c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace velqo::host
