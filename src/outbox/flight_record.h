// The record that a run keeps of the pages it sends, so that whatever ends
// the run (a kill, a crash, a power cut) leaves every page either surely not
// sent or known to have maybe arrived. It is a file of the outbox folder of
// the run's own (".flight-" and a stem), held open and locked for as long as
// the run lives: a run that finds the lock free knows that the run is over.
//
//     velqo-flight 1
//     T 0b41c7d2e95a1f03.page 2            a page taken for its try 2
//     R 0b41c7d2e95a1f03.page 2 SEND       its SEND may reach the server next
//
// A page's "R" line is written, and synced, before the step after which the
// page may reach its pager goes (SEND, the end of a mail's data, a page's
// last block, the document); the lines of the pages that step serves go in
// one write. The entry itself is not touched by the try until its result is
// written, so the entry holds what was before the try; its tries tell
// whether the try's result was written (they reach the try's number). A
// result that cannot be written (a full disk) turns the "R" of its page into
// "r" where it stands, which needs no room: the page then is as it was
// before the try. Lines are appended only; a last line cut short is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_folder.h"

namespace velqo {

struct FlightLine {
  char mark = 'T';      // 'T' taken, 'R' it may reach its pager, 'r' that undone
  std::string file;     // the entry
  int tries = 0;        // the number of the try
  std::string command;  // with 'R': the step after which it may have arrived
};

// The lines of a record; those that do not read are skipped.
std::vector<FlightLine> ReadFlightRecord(const std::string& text);

// A page in flight: its entry and the number of its try.
struct FlightPage {
  std::string file;
  int tries = 0;
};

// The live record of this run.
class FlightRecord {
 public:
  // Makes the record in `folder` (locked from the moment it is there);
  // false when it cannot be made.
  bool Start(platform::DataFolder& folder);
  bool started() const { return held_ != nullptr; }
  // The record's file, which the entries in flight of a first send name.
  const std::string& name() const { return name_; }

  // Pages taken for a try (one write, not synced: the entries hold what was
  // before it).
  bool Take(const std::vector<FlightPage>& pages);
  // The pages may reach their pagers once `command` goes: their lines are
  // written and synced first, in one write. The place of each line, for
  // Undo, in `marks` (one per page; 0 when the write failed).
  bool Reach(const std::vector<FlightPage>& pages, const std::string& command, std::vector<uint64_t>* marks);
  // The page of the line at `mark` is as it was before the try after all.
  bool Undo(uint64_t mark);
  // The record is no longer needed: it goes. The lock goes with the object.
  void Finish();

 private:
  bool Append(const std::string& lines, bool sync);

  platform::DataFolder* folder_ = nullptr;
  std::unique_ptr<platform::HeldFile> held_;
  std::string name_;
  uint64_t size_ = 0;
};

}  // namespace velqo
