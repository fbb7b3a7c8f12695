// What each entry of the outbox stands for, read together with the records
// of the runs that send pages: a page a live run is sending is left to it;
// one whose run ended is, by how far that run got, surely not sent (it
// waits) or of unknown delivery (it may have arrived).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outbox/flight_record.h"
#include "outbox/outbox.h"
#include "outbox/resender.h"

namespace velqo {

// The records of runs, as found: each one's lock tried, to tell a live run
// from one that is over.
class FlightRecords {
 public:
  // Reads the records `names` of `outbox`, leaving out `own` (the record of
  // this run). The locks of the records of runs that are over stay held
  // while this lives, so that nothing takes them meanwhile.
  void Read(Outbox& outbox, const std::vector<std::string>& names, const std::string& own = "");

  // True when the run of record `name` lives (a record that is not there
  // belongs to no live run). A record whose lock cannot be tried counts as
  // live: its pages are left alone.
  bool Alive(const std::string& name) const;
  // The records of runs that are over, which a run that sends the outbox
  // removes once their pages stand as they should.
  std::vector<std::string> Ended() const;

  struct Found {
    std::string record;
    FlightLine line;
  };
  // The lines of the records that name `file`, in the order written.
  const std::vector<Found>& LinesOf(const std::string& file) const;

 private:
  struct Record {
    bool alive = true;
    std::unique_ptr<platform::FolderLock> lock;
  };
  std::map<std::string, Record> records_;
  std::map<std::string, std::vector<Found>> by_file_;
};

enum class Standing {
  kAsStored,        // waiting or unknown, as its file says
  kBeingSent,       // a live run is sending it
  kMayHaveArrived,  // its run ended after the step that may have reached its pager: now unknown
  kNotSent,         // its run ended before it went: it waits, as before that try
};

struct EntryView {
  Standing standing = Standing::kAsStored;
  OutboxEntry entry;   // as it stands now: what the file is to say
  std::string record;  // the record of the run that ended, when one decided
};

EntryView Resolve(const StoredEntry& stored, const FlightRecords& records);

// Why an entry can never be sent as it is, in the words of a listing (no
// route of that name in this build, a value no form takes, sealed with
// another key); "" when it can be sent. No secret is opened.
std::string WhyUnsendable(const OutboxEntry& entry, const Resenders& resenders, Outbox& outbox);

// The resender of a route; null when this build has none.
const Resender* FindResender(const Resenders& resenders, const std::string& route);

}  // namespace velqo
