// The history lists of dialog edits, one file per list name in the user's
// state folder ($XDG_STATE_HOME/velqo/, else ~/.local/state/velqo/). Entries
// are kept newest first, one a line, in UTF-8.
//
// The folder must be the user's own: one that is a symbolic link, belongs to
// another user or is open to group or others is not used at all (no list is
// read from it or written to it). A list is replaced whole: written to a new
// file of a name of its own, synced, then renamed over the old one.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "error_output.h"

namespace velqo::host {

class HistoryStore {
 public:
  // The lists live in `dir`; nothing is created until an entry is added.
  // `notes` hears why the folder is not used, or of characters of a list
  // that became "?", once each.
  explicit HistoryStore(std::string dir, NoteSink notes = {}) : dir_(std::move(dir)), notes_(std::move(notes)) {}

  // The folder that the user's environment names.
  static std::string DefaultDir();

  // A name may serve as a file name: 1 to 64 ASCII letters, digits, '_', '-'
  // and '.', not starting with '.'. Any other name has no list.
  static bool ValidName(const std::string& name);

  // The entries of a list (CP866), newest first; none for an unknown or
  // invalid name. A line is taken as every outside text is (see
  // Cp866FromOutside).
  std::vector<std::string> Entries(const std::string& name) const;
  // Puts `entry` (CP866) at the top of the list, dropping an equal older one;
  // the list keeps its newest kMaxEntries. Empty entries are not kept; a line
  // break in one becomes a blank. False when the list could not be written.
  bool Add(const std::string& name, const std::string& entry);

  static constexpr std::size_t kMaxEntries = 50;
  // A list file longer than this is not read: it was not written here.
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

  const std::string& dir() const { return dir_; }

 private:
  // The folder, opened when it is safe to use; -1 otherwise. `create` makes
  // it (and its missing parents) when it does not exist.
  int OpenFolder(bool create) const;
  std::vector<std::string> Read(int dir_fd, const std::string& name) const;
  void Note(const std::string& note) const;

  std::string dir_;
  NoteSink notes_;
  mutable std::set<std::string> noted_;
};

}  // namespace velqo::host
