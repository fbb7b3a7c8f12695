/*
 * Keeps each history list as a small file that is read whole, changed in memory and written back
 * whole. Entries and Add both go through OpenFolder, which checks the folder and returns a
 * descriptor; files are then reached relative to that descriptor, so the folder that was checked
 * is the one used. Text is CP866 in memory and UTF-8 on disk, converted in Read and Add. Reasons
 * for refusing a folder or list go to Note, not to the caller.
 */
#include "history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "cp866_text.h"
#include "platform/posix/config_folder_posix.h"

namespace velqo::host {
namespace {

using platform::posix::FdCloser;

// Creates the missing folders above `dir`, as the state folder's parents are.
void MakeParents(const std::string& dir) {
  // For "/a/b/velqo" this makes "/a" and "/a/b"; the last part has no slash after it and is left
  // to OpenFolder. The search starts at 1 to pass over the root's slash.
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return;
  }
}

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string HistoryStore::DefaultDir() { return platform::posix::StateFolderPath(); }

bool HistoryStore::ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

void HistoryStore::Note(const std::string& note) const {
  // The insert succeeds only the first time a text is seen, which keeps a repeated refusal from
  // being told at each call.
  if (notes_ && noted_.insert(note).second) notes_(note);
}

int HistoryStore::OpenFolder(bool create) const {
  std::string dir = dir_;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.rfind('/');
  // Needs a parent and a name: "/a/b//" gives "/a" and "b", while "/" and a bare name without a
  // slash are refused.
  if (dir.empty() || slash == std::string::npos || slash + 1 == dir.size()) return -1;
  const std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
  const std::string name = dir.substr(slash + 1);

  if (create) MakeParents(dir);
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return -1;
  FdCloser parent_closer(parent_fd);
  // The folder itself is never followed through a link.
  int fd = create ? platform::posix::OpenOrMakeFolder(parent_fd, name)
                  : ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat link{};
    // A folder that does not exist yet is the normal state before the first entry, so it gets no
    // note. errno is tested first because fstatat may overwrite it.
    if (errno != ENOENT && ::fstatat(parent_fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
      Note("the history folder " + dir_ + " is a symbolic link: no history is kept or offered");
    }
    return -1;
  }
  struct stat info{};
  std::string wrong;
  if (::fstat(fd, &info) != 0) {
    wrong = "cannot be looked at";
  } else if (info.st_uid != ::geteuid()) {
    wrong = "belongs to another user";
  } else if ((info.st_mode & 077) != 0) {
    // Any permission bit for group or others refuses the folder: 0700 passes, 0750 leaves 050 and
    // does not.
    wrong = "is open to group or others (mode " + Mode(info.st_mode) + ")";
  }
  if (!wrong.empty()) {
    ::close(fd);
    Note("the history folder " + dir_ + " " + wrong + ": no history is kept or offered");
    return -1;
  }
  // The caller owns the descriptor and must close it.
  return fd;
}

std::vector<std::string> HistoryStore::Read(int dir_fd, const std::string& name) const {
  std::vector<std::string> entries;
  std::vector<uint8_t> bytes;
  if (!platform::posix::ReadSmallFile(dir_fd, name, kMaxFileBytes, &bytes)) {
    // Other failures, such as a list that has no file yet, just give an empty list.
    if (errno == EFBIG) Note("the history list " + dir_ + "/" + name + " is too long to be one of velqo's: not used");
    return entries;
  }
  const std::string content(bytes.begin(), bytes.end());
  std::size_t lacking = 0;
  for (std::size_t from = 0; from < content.size() && entries.size() < kMaxEntries;) {
    // A last line without a line break ends at the content's end; from then passes the size and
    // the loop stops.
    const std::size_t newline = std::min(content.find('\n', from), content.size());
    std::string_view line(content.data() + from, newline - from);
    from = newline + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    OutsideText text = Cp866FromOutside(line);
    lacking += text.lacking;
    std::replace(text.cp866.begin(), text.cp866.end(), '\r', ' ');  // as Add keeps them
    if (!text.cp866.empty()) entries.push_back(std::move(text.cp866));
  }
  if (lacking > 0) Note(LackingNote("the history list " + dir_ + "/" + name, lacking));
  return entries;
}

std::vector<std::string> HistoryStore::Entries(const std::string& name) const {
  if (!ValidName(name)) return {};
  const int fd = OpenFolder(/*create=*/false);
  if (fd < 0) return {};
  FdCloser closer(fd);
  return Read(fd, name);
}

bool HistoryStore::Add(const std::string& name, const std::string& given) {
  // Nothing to keep is not a failure, so this returns true without making the folder.
  if (!ValidName(name) || given.empty()) return true;
  const int fd = OpenFolder(/*create=*/true);
  if (fd < 0) return false;
  FdCloser closer(fd);
  // A line break inside an entry would split it in two.
  std::string entry = given;
  std::replace(entry.begin(), entry.end(), '\n', ' ');
  std::replace(entry.begin(), entry.end(), '\r', ' ');
  std::vector<std::string> entries = Read(fd, name);
  // Runs after the line breaks are replaced, so the entry is compared in the form in which it is
  // stored. Adding "a" to "b", "a" gives "a", "b"; a new entry in a full list of 50 pushes out the
  // oldest.
  entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
  entries.insert(entries.begin(), entry);
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);

  std::string data;
  for (const std::string& text : entries) data += Cp866ToUtf8(text) + "\n";
  return platform::posix::WriteFileAtomically(fd, name, std::vector<uint8_t>(data.begin(), data.end()),
                                              platform::posix::Replace::kAlways, platform::posix::SystemFileOps());
}

}  // namespace velqo::host
