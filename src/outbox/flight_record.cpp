/*
 * Keeps the run's page marks in an append-only text file and parses such files back. Start creates
 * the file with its header, Take and Reach add lines through Append, Undo changes one mark in
 * place, and Finish removes the file. They share the open file and its size, which is counted in
 * memory and gives each line its offset.
 */
#include "outbox/flight_record.h"

#include "outbox/outbox.h"
#include "text/escaped_text.h"

namespace velqo {
namespace {

constexpr char kHeader[] = "velqo-flight 1\n";

std::string Line(char mark, const FlightPage& page, const std::string& command) {
  std::string line(1, mark);
  line += " " + page.file + " " + std::to_string(page.tries);
  // The command comes last and is escaped, so the reader can take the whole rest of the line as
  // the command, blanks included.
  if (!command.empty()) line += " " + EscapedText(command);
  return line + "\n";
}

}  // namespace

std::vector<FlightLine> ReadFlightRecord(const std::string& text) {
  std::vector<FlightLine> lines;
  if (text.rfind(kHeader, 0) != 0) return lines;
  // sizeof counts the terminating null as well: 16 - 1 = 15, the offset of the first line.
  std::size_t at = sizeof kHeader - 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // cut short by the end of its run
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t file_end = line.find(' ', 2);
    // The shortest line with a mark, a one-letter file and a one-digit try, "T a 1", has 5
    // characters.
    if (line.size() < 5 || line[1] != ' ' || file_end == std::string::npos) continue;
    FlightLine read;
    read.mark = line[0];
    read.file = line.substr(2, file_end - 2);
    const std::size_t tries_end = line.find(' ', file_end + 1);
    const std::string tries = line.substr(file_end + 1, tries_end == std::string::npos ? std::string::npos
                                                                                       : tries_end - file_end - 1);
    // At most seven digits, so std::stoi gets 9999999 at the largest and cannot throw.
    if (tries.empty() || tries.size() > 7 || tries.find_first_not_of("0123456789") != std::string::npos) continue;
    read.tries = std::stoi(tries);
    if (tries_end != std::string::npos) {
      const std::optional<std::string> command = UnescapedText(line.substr(tries_end + 1));
      if (!command) continue;
      read.command = *command;
    }
    if (read.mark != 'T' && read.mark != 'R' && read.mark != 'r') continue;
    lines.push_back(std::move(read));
  }
  return lines;
}

bool FlightRecord::Start(platform::DataFolder& folder) {
  folder_ = &folder;
  held_ = folder.CreateHeld(kFlightPrefix, kHeader, &name_);
  size_ = held_ ? sizeof kHeader - 1 : 0;
  return held_ != nullptr;
}

bool FlightRecord::Append(const std::string& lines, bool sync) {
  if (!held_ || lines.empty()) return held_ != nullptr;
  // The size moves only after a successful write, so the next append after a failure starts at the
  // same offset.
  if (!held_->WriteAt(size_, lines, sync)) return false;
  size_ += lines.size();
  return true;
}

bool FlightRecord::Take(const std::vector<FlightPage>& pages) {
  std::string lines;
  for (const FlightPage& page : pages) lines += Line('T', page, "");
  return Append(lines, false);
}

bool FlightRecord::Reach(const std::vector<FlightPage>& pages, const std::string& command,
                         std::vector<uint64_t>* marks) {
  marks->assign(pages.size(), 0);
  std::string lines;
  std::vector<uint64_t> at;
  for (const FlightPage& page : pages) {
    // The offset of the line's mark, its first character. With only the header written, the first
    // page gets 15; if its line takes 16 bytes, the second gets 31.
    at.push_back(size_ + lines.size());
    lines += Line('R', page, command);
  }
  if (!Append(lines, true)) return false;
  *marks = std::move(at);
  return true;
}

// Mark 0 is what Reach leaves after a failed write; that offset lies in the header and must not be
// overwritten. One byte replaces one byte, so the offsets of other lines stay valid.
bool FlightRecord::Undo(uint64_t mark) { return held_ && mark > 0 && held_->WriteAt(mark, "r", true); }

void FlightRecord::Finish() {
  // Removed while still held, so that no other run finds this record with its lock free.
  if (held_ && folder_ != nullptr) folder_->Remove(name_, platform::Durable::kAtSync);
  held_.reset();
}

}  // namespace velqo
