// The gateway's outbox: where the pages it takes are kept, synced, before
// any caller hears that they were taken, and from which they are delivered.
// Taking goes through the module loaded in this process (each send a page
// in one line that only keeps its pages, due at once); delivering through
// velqo itself in a child process, one run at a time, as `velqo --retry`
// sends an outbox (one conversation per peer, the outbox's schedule and its
// in-flight rule). The book of pages follows what the runs did.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "child_run.h"
#include "gateway.h"
#include "metrics.h"
#include "module_intake.h"
#include "page_book.h"

namespace velqo::gateway {

// The gateway's outbox folder, beside the user's in the configuration folder.
inline constexpr const char kGatewayOutbox[] = "gateway-outbox";

class OutboxQueue final : public PageQueue {
 public:
  OutboxQueue(std::string program, std::string plugin, Metrics& metrics);
  ~OutboxQueue() override;

  // Loads the module, opens the book and starts delivering.
  bool Open(const GatewayConfig& config, std::string* why);
  Kept Keep(const std::vector<RoutedSend>& sends) override;
  std::optional<PageRecord> Find(const std::string& id) override { return book_.Find(id); }
  // Once a second from the main loop: the book is pruned now and then.
  void Tick(const GatewayConfig& config);
  // Ends the run under way (it ends its step; the outbox keeps the record).
  void Stop();

 private:
  void Deliver();
  // One run of the child over what is due; true when it ran.
  bool RunOnce();
  // What the last run's results and the outbox say of the open pages;
  // `settled` once no run goes.
  void Follow(const std::map<std::string, std::string>& final_of_entry, bool settled);
  std::map<std::string, std::string> ReadFinals() const;
  void RemoveEntries(const std::vector<std::string>& entries);

  std::string program_;
  std::string plugin_;
  Metrics& metrics_;
  ModuleIntake intake_;
  PageBook book_;
  std::string outbox_path_;
  std::string transcript_path_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool more_ = false;  // pages were taken since the last run began
  ChildRun child_;
  std::thread thread_;
  int64_t last_prune_ = 0;
};

}  // namespace velqo::gateway
