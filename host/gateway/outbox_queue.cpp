#include "outbox_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "log_line.h"
#include "outbox/outbox_entry.h"
#include "results/outcome_words.h"
#include "platform/posix/config_folder_posix.h"

namespace velqo::gateway {
namespace {

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The entries of the outbox folder, by file.
std::map<std::string, OutboxEntry> Entries(const std::string& folder) {
  std::map<std::string, OutboxEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name.empty() || name[0] == '.' || name.size() < 6 || name.substr(name.size() - 5) != ".page") continue;
    const std::optional<std::string> text = ReadText(folder + "/" + name);
    if (!text) continue;
    EntryProblem problem = EntryProblem::kNone;
    std::optional<OutboxEntry> entry = DecodeEntry(*text, &problem);
    if (entry) entries[name] = std::move(*entry);
  }
  ::closedir(dir);
  return entries;
}

// What came of a page's last try, in the words of the outbox's files:
// "refused-temporary (PAGE: 450 Busy)", "not-sent: no-connection (greeting)".
std::string Words(const OutboxEntry& entry) {
  const PageVerdict& last = entry.last;
  std::string words = OutcomeWord(last.outcome);
  if (!last.words.empty()) return words + " (" + (last.command.empty() ? "" : last.command + ": ") + last.words + ")";
  if (last.cause != Cause::kNone) words += ": " + CauseWord(last.cause);
  return last.command.empty() ? words : words + " (" + last.command + ")";
}

// One state for a page from the states of its parts.
std::string PageState(const std::vector<std::string>& states) {
  auto any = [&](const char* state) {
    for (const std::string& s : states) {
      if (s == state) return true;
    }
    return false;
  };
  for (const char* state : {"refused", "given-up", "unknown", "sending", "waiting", "queued"}) {
    if (any(state)) return state;
  }
  return any("sent") ? "sent" : "accepted";
}

}  // namespace

OutboxQueue::OutboxQueue(std::string program, std::string plugin, Metrics& metrics)
    : program_(std::move(program)), plugin_(std::move(plugin)), metrics_(metrics) {}

OutboxQueue::~OutboxQueue() { Stop(); }

bool OutboxQueue::Open(const GatewayConfig& config, std::string* why) {
  if (!book_.Open(config.state_folder, why)) return false;
  if (!intake_.Load(program_, plugin_, kGatewayOutbox, why)) return false;
  outbox_path_ = platform::posix::ConfigFolderPath() + "/" + kGatewayOutbox;
  transcript_path_ = config.state_folder + "/delivery.jsonl";
  // What a run before this gateway's start left: its results, if it told
  // them, and the pages still waiting.
  Follow(ReadFinals(), true);
  more_ = true;
  thread_ = std::thread([this] { Deliver(); });
  return true;
}

void OutboxQueue::RemoveEntries(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) ::unlink((outbox_path_ + "/" + entry).c_str());
  const int folder = ::open(outbox_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

PageQueue::Kept OutboxQueue::Keep(const std::vector<RoutedSend>& sends) {
  Kept kept;
  std::vector<std::string> written;
  std::vector<BookPage> pages;
  const int64_t now = Now();
  for (const RoutedSend& send : sends) {
    IntakeResult result = intake_.Keep(send.words);
    for (const KeptEntry& entry : result.entries) written.push_back(entry.entry);
    if (!result.ok) {
      // All or nothing: what the request's other sends kept goes too.
      RemoveEntries(written);
      kept.bad_input = result.bad_input;
      kept.why = result.why;
      return kept;
    }
    for (const std::string& id : send.pager_ids) {
      BookPage page;
      page.record.id = PageBook::NewId();
      page.record.to = id;
      page.record.route = send.route;
      page.record.updated = now;
      for (const KeptEntry& entry : result.entries) {
        if (entry.pager == id) page.entries.push_back(entry.entry);
      }
      pages.push_back(std::move(page));
    }
  }
  if (!book_.Taken(pages)) {
    RemoveEntries(written);
    kept.why = "the pages could not be recorded (is the disk full?)";
    return kept;
  }
  for (const BookPage& page : pages) kept.pages.push_back(page.record);
  kept.ok = true;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    more_ = true;
  }
  wake_.notify_all();
  return kept;
}

void OutboxQueue::Deliver() {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      // What waits is due again by the outbox's schedule: a look a few
      // seconds apart finds it, and a page taken wakes the run at once.
      wake_.wait_for(hold, std::chrono::seconds(5), [this] { return stopping_ || more_; });
      if (stopping_) return;
      more_ = false;
    }
    // Whatever a run leaves, the gateway goes on taking pages.
    try {
      RunOnce();
    } catch (const std::exception& error) {
      Log(std::string("a delivery run failed: ") + error.what());
    }
  }
}

bool OutboxQueue::RunOnce() {
  std::vector<BookPage> open = book_.Open();
  if (open.empty()) return false;
  const std::map<std::string, OutboxEntry> entries = Entries(outbox_path_);
  const int64_t now = Now();
  bool due = false;
  for (const auto& [file, entry] : entries) {
    due = due || (entry.state == EntryState::kWaiting && entry.due <= now) || entry.state == EntryState::kInFlight;
  }
  std::map<std::string, std::string> final_of_entry;
  if (due) {
    std::vector<std::string> argv{program_};
    if (!plugin_.empty()) argv.insert(argv.end(), {"--plugin", plugin_});
    argv.insert(argv.end(), {"--outbox-folder", kGatewayOutbox, "--transcript", transcript_path_, "--retry"});
    std::string why;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (stopping_) return false;
      if (!child_.Start(argv, &why)) {
        Log(why);
        return false;
      }
    }
    int status = 0;
    auto looked = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        if (child_.Ended(&status)) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // A long run shows its pages as being sent.
      if (std::chrono::steady_clock::now() - looked > std::chrono::milliseconds(500)) {
        Follow({}, false);
        looked = std::chrono::steady_clock::now();
      }
    }
    final_of_entry = ReadFinals();
  }
  Follow(final_of_entry, true);
  return due;
}

std::map<std::string, std::string> OutboxQueue::ReadFinals() const {
  // What the last run said of its pages, by the entries they stood in: the
  // state it left them in and the far end's words.
  std::map<std::string, std::string> finals;
  const std::optional<std::string> text = ReadText(transcript_path_);
  if (!text) return finals;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json item = nlohmann::json::parse(line, nullptr, false);
    if (!item.is_object()) continue;
    // Calls have results of their own (numbers); a page's are texts.
    auto field = [&](const char* name) {
      const auto found = item.find(name);
      return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    if (field("result") != "page" || field("entry").empty()) continue;
    const std::string outcome = field("outcome");
    const std::string fate = field("fate");
    std::string state;
    if (outcome == "accepted" || outcome == "sent") state = outcome;
    if (outcome == "refused-permanent") state = "refused";
    if (fate == "given-up") state = "given-up";
    if (!state.empty()) finals[field("entry")] = state + "\t" + field("words");
  }
  return finals;
}

void OutboxQueue::Follow(const std::map<std::string, std::string>& final_of_entry, bool settled) {
  const std::map<std::string, OutboxEntry> entries = Entries(outbox_path_);
  std::map<std::string, int64_t> waiting;
  const int64_t now = Now();
  for (const BookPage& page : book_.Open()) {
    std::vector<std::string> states;
    PageRecord record = page.record;
    bool known = true;
    for (const std::string& file : page.entries) {
      const auto result = final_of_entry.find(file);
      if (result != final_of_entry.end()) {
        const std::size_t tab = result->second.find('\t');
        states.push_back(result->second.substr(0, tab));
        record.words = result->second.substr(tab + 1);
        record.tries = std::max(record.tries, 1);
        continue;
      }
      const auto entry = entries.find(file);
      if (entry == entries.end()) {
        // Gone without a result the gateway heard of: while a run goes, its
        // result comes when the run ends; once no run goes (a run that was
        // killed with the gateway, an entry taken out by hand) nobody can
        // say whether it arrived.
        if (!settled) {
          known = false;
        } else {
          states.push_back("unknown");
          record.words = "its run ended before it told what became of it";
        }
        continue;
      }
      const OutboxEntry& kept = entry->second;
      record.tries = std::max(record.tries, kept.tries);
      if (kept.tries > 0) record.words = Words(kept);
      switch (kept.state) {
        case EntryState::kWaiting:
          states.push_back(kept.tries == 0 ? "queued" : "waiting");
          ++waiting[record.route];
          break;
        case EntryState::kUnknown:
          states.push_back("unknown");
          break;
        case EntryState::kInFlight:
          states.push_back("sending");
          break;
      }
    }
    if (!known && states.empty()) continue;
    record.state = PageState(states);
    const std::optional<PageRecord> before = book_.Find(record.id);
    if (before && before->state != record.state) {
      record.updated = now;
      if (record.state == "accepted" || record.state == "sent") metrics_.Add(Metrics::kDelivered, record.route);
      if (record.state == "refused") metrics_.Add(Metrics::kRefused, record.route);
      if (record.state == "given-up") metrics_.Add(Metrics::kGivenUp, record.route);
      Log("page " + record.id + " for " + record.to + " by " + record.route + ": " + record.state +
          (record.words.empty() ? "" : " (" + record.words + ")"));
    }
    book_.Update(record);
  }
  metrics_.SetWaiting(waiting, static_cast<int64_t>(entries.size()));
}

void OutboxQueue::Tick(const GatewayConfig& /*config*/) {
  const int64_t now = Now();
  if (now - last_prune_ >= 3600) {
    book_.Prune(now);
    last_prune_ = now;
  }
}

void OutboxQueue::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // The run ends its step as any run does on SIGTERM; the outbox keeps the record.
    child_.Stop(8000);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace velqo::gateway
