// The gateway's book of the pages it took: which outbox entries each one is
// (a page cut into parts is several), and what became of it, for
// GET /v1/pages/ID. One journal file in the state folder, appended line by
// line; the lines of a taking are synced with its entries, before the
// caller hears of it. Read back at start. A page is kept in the book 7 days
// after its last change once it has left the outbox.
//
//     velqo-pages 1
//     T  ID  TO  ROUTE  UPDATED  ENTRY,ENTRY...     taken
//     S  ID  STATE  TRIES  UPDATED  WORDS           what became of it
//
// Fields are separated by tabs, each written as the outbox writes values
// (\xNN for every byte outside printable ASCII and the backslash). A line
// cut short by a crash is skipped.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "page_api.h"

namespace velqo::gateway {

inline constexpr int64_t kKeptSeconds = 7 * 24 * 3600;

// A page's state that no later one follows.
bool FinalState(const std::string& state);

struct BookPage {
  PageRecord record;
  std::vector<std::string> entries;  // the outbox files of its parts
};

class PageBook {
 public:
  ~PageBook();
  // Opens (or makes) the journal in `folder`, reading what it holds.
  bool Open(const std::string& folder, std::string* why);

  // A new page id, unlike any other.
  static std::string NewId();

  // Writes the pages of one taking and syncs them; false when they are not
  // on the disk (nothing of them is then in the book).
  bool Taken(const std::vector<BookPage>& pages);
  // A page's new state; written, not synced (the outbox holds the truth of
  // a page until it leaves it, and a lost line only costs a state it shows).
  void Update(const PageRecord& record);

  std::optional<PageRecord> Find(const std::string& id);
  // The pages that have not reached a final state.
  std::vector<BookPage> Open();
  // Forgets pages final for longer than kKeptSeconds at `now`, and writes the
  // journal anew when most of its lines are of pages gone.
  void Prune(int64_t now);

 private:
  bool Append(const std::string& lines, bool sync);
  void Read(const std::string& text);
  bool Rewrite();

  std::mutex mutex_;
  std::string folder_;
  int fd_ = -1;
  std::map<std::string, BookPage> pages_;
  std::size_t lines_ = 0;

  // Takings that come at once share one sync: the first to wait syncs what
  // all of them wrote.
  std::mutex sync_mutex_;
  std::condition_variable synced_now_;
  uint64_t written_ = 0;  // takings written (under mutex_)
  uint64_t synced_ = 0;   // takings on the disk (under sync_mutex_)
  uint64_t failed_ = 0;   // the last taking whose sync failed
  bool syncing_ = false;
};

}  // namespace velqo::gateway
