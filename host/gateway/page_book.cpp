/*
 * Keeps the gateway's pages in a map in memory and in a journal that grows by appended lines until
 * a rewrite. Opening the folder replays the journal into the map and has to succeed before a page
 * can be taken. After that Taken adds pages and waits for the disk, Update records how they fare,
 * lookups hand out copies, and Prune drops old pages. The map, the descriptor and the line count
 * are shared under mutex_; sync_mutex_ decides which of several waiting takings runs the sync.
 */
#include "page_book.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/config_folder_posix.h"
#include "text/escaped_text.h"

namespace velqo::gateway {
namespace {

constexpr char kJournal[] = "pages.journal";
constexpr char kHeader[] = "velqo-pages 1\n";

// Empty fields are kept, so an S line with empty words still has its six. At the last field `tab`
// is npos, and the huge count from `tab - at` makes substr take the rest.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return fields;
}

// Escaping turns a tab or newline inside a value into \xNN, so a line can be split before it is
// unescaped. The first field must not be empty, since an empty `line` is what leaves out the tab.
std::string Line(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + EscapedText(field);
  return line + "\n";
}

// Read splits the entries at commas, so an entry's name must hold none.
std::string TakenLine(const BookPage& page) {
  std::string entries;
  for (const std::string& entry : page.entries) entries += (entries.empty() ? "" : ",") + entry;
  return Line({"T", page.record.id, page.record.to, page.record.route, std::to_string(page.record.updated), entries});
}

std::string StateLine(const PageRecord& record) {
  return Line(
      {"S", record.id, record.state, std::to_string(record.tries), std::to_string(record.updated), record.words});
}

// A write may take only part of the text, so it goes on from `done`; one interrupted by a signal
// is tried again.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// "unknown" is not final: such a page is still listed as open, and Prune keeps it whatever its
// age.
bool FinalState(const std::string& state) {
  return state == "accepted" || state == "sent" || state == "refused" || state == "given-up";
}

PageBook::~PageBook() {
  if (fd_ >= 0) ::close(fd_);
}

// Eight random bytes give 16 hex digits and a closing zero. The id is empty when libsodium cannot
// start.
std::string PageBook::NewId() {
  if (sodium_init() < 0) return {};
  unsigned char random[8];
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return hex;
}

bool PageBook::Open(const std::string& folder, std::string* why) {
  std::lock_guard<std::mutex> hold(mutex_);
  folder_ = folder;
  if (!platform::posix::MakePrivateFolders(folder)) {
    *why = "cannot make the gateway's state folder " + folder;
    return false;
  }
  // Velqo's own folders' rule: the user's own, no link, closed to others.
  struct stat info {};
  // lstat sees a link as a link, so one is refused even if it leads to a good folder. Mode 0700
  // passes; 0750 leaves 050 under the mask and is refused.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    *why = "the gateway's state folder " + folder +
           " is refused: it must be a folder of this user's own, no link, closed to group and others (chmod 700)";
    return false;
  }
  const std::string path = folder + "/" + kJournal;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    *why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[64 * 1024];
  for (ssize_t n; (n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.empty()) return Append(kHeader, true) || (*why = "cannot write " + path, false);
  if (text.rfind(kHeader, 0) != 0) {
    *why = path + " is no journal of this version";
    return false;
  }
  Read(text.substr(sizeof kHeader - 1));
  return true;
}

// Lines are replayed in their order, so the last S line of a page wins. Open holds mutex_
// meanwhile.
void PageBook::Read(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // cut short by a crash
    std::vector<std::string> fields = Fields(text.substr(at, end - at));
    at = end + 1;
    ++lines_;
    for (std::string& field : fields) {
      std::optional<std::string> plain = UnescapedText(field);
      field = plain ? *plain : std::string();
    }
    // A T line carries no state: the page stands as "queued", PageRecord's default, until an S
    // line follows. An S line whose page is not known yet is passed over.
    if (fields.size() == 6 && fields[0] == "T") {
      BookPage page;
      page.record.id = fields[1];
      page.record.to = fields[2];
      page.record.route = fields[3];
      page.record.updated = std::atoll(fields[4].c_str());
      for (std::size_t from = 0; from < fields[5].size();) {
        const std::size_t comma = fields[5].find(',', from);
        page.entries.push_back(fields[5].substr(from, comma - from));
        from = comma == std::string::npos ? fields[5].size() : comma + 1;
      }
      pages_[page.record.id] = std::move(page);
    } else if (fields.size() == 6 && fields[0] == "S") {
      const auto found = pages_.find(fields[1]);
      if (found == pages_.end()) continue;
      PageRecord& record = found->second.record;
      record.state = fields[2];
      record.tries = std::atoi(fields[3].c_str());
      record.updated = std::atoll(fields[4].c_str());
      record.words = fields[5];
    }
  }
}

// Takes no lock itself; callers hold mutex_.
bool PageBook::Append(const std::string& lines, bool sync) {
  if (fd_ < 0 || !WriteAll(fd_, lines)) return false;
  return !sync || ::fdatasync(fd_) == 0;
}

bool PageBook::Taken(const std::vector<BookPage>& pages) {
  std::string lines;
  for (const BookPage& page : pages) lines += TakenLine(page);
  uint64_t mine;
  int fd;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Append(lines, false)) return false;
    for (const BookPage& page : pages) pages_[page.record.id] = page;
    lines_ += pages.size();
    // Numbers this taking. mutex_ is let go before sync_mutex_ is taken, because the sync below
    // locks them in the opposite order.
    mine = ++written_;
    fd = fd_;
  }
  bool ok = true;
  {
    std::unique_lock<std::mutex> hold(sync_mutex_);
    // Say takings 5, 6 and 7 are written when the first waiter gets here: it reads `upto` as 7,
    // and one fdatasync answers all three. A taking 8 written after that read finds synced_ at 7
    // and needs another round.
    while (synced_ < mine && failed_ < mine) {
      if (syncing_) {
        synced_now_.wait(hold);
        continue;
      }
      syncing_ = true;
      uint64_t upto;
      {
        std::lock_guard<std::mutex> written(mutex_);
        upto = written_;
      }
      // Unlocked during the slow sync, so that others can queue up behind it; syncing_ keeps them
      // from starting a second one.
      hold.unlock();
      const bool done = ::fdatasync(fd) == 0;
      hold.lock();
      syncing_ = false;
      (done ? synced_ : failed_) = upto;
      synced_now_.notify_all();
    }
    ok = synced_ >= mine;
  }
  if (!ok) {
    // Not on the disk: the caller hears so, and the book forgets them.
    std::lock_guard<std::mutex> hold(mutex_);
    for (const BookPage& page : pages) pages_.erase(page.record.id);
  }
  return ok;
}

void PageBook::Update(const PageRecord& record) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = pages_.find(record.id);
  if (found == pages_.end()) return;
  const PageRecord& known = found->second.record;
  // A report that changes nothing adds no line and leaves `updated` alone, so the 7 days count
  // from the last real change.
  if (known.state == record.state && known.tries == record.tries && known.words == record.words) return;
  found->second.record = record;
  Append(StateLine(record), false);
  ++lines_;
}

std::optional<PageRecord> PageBook::Find(const std::string& id) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = pages_.find(id);
  if (found == pages_.end()) return std::nullopt;
  return found->second.record;
}

std::vector<BookPage> PageBook::Open() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<BookPage> open;
  for (const auto& [id, page] : pages_) {
    if (!FinalState(page.record.state)) open.push_back(page);
  }
  return open;
}

// A final page goes once it is more than 604800 seconds old, not at exactly that age. With 300
// pages left the journal is rewritten from 1201 lines on, and shrinks to 600.
void PageBook::Prune(int64_t now) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = pages_.begin(); it != pages_.end();) {
    const bool old = FinalState(it->second.record.state) && now - it->second.record.updated > kKeptSeconds;
    it = old ? pages_.erase(it) : std::next(it);
  }
  // Two lines a page is what a page that changed once costs.
  if (lines_ > 1000 && lines_ > 4 * pages_.size()) Rewrite();
}

bool PageBook::Rewrite() {
  std::string text = kHeader;
  // The T line has to come first, or Read would pass over the state.
  for (const auto& [id, page] : pages_) text += TakenLine(page) + StateLine(page.record);
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  platform::posix::FdCloser closer(folder);
  if (!platform::posix::WriteFileAtomically(folder, kJournal, std::vector<uint8_t>(text.begin(), text.end()),
                                            platform::posix::Replace::kAlways, platform::posix::SystemFileOps())) {
    return false;
  }
  // The open descriptor still belongs to the replaced file, so later lines need one for the new
  // file.
  const int fd = ::openat(folder, kJournal, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd_);
  fd_ = fd;
  lines_ = 2 * pages_.size();
  return true;
}

}  // namespace velqo::gateway
