// The history lists of dialog edits, one file per list name in the user's
// state folder ($XDG_STATE_HOME/velqo/, else ~/.local/state/velqo/). Entries
// are kept newest first, one a line, in UTF-8.
#pragma once

#include <string>
#include <vector>

namespace velqo::host {

class HistoryStore {
 public:
  // The lists live in `dir`; nothing is created until an entry is added.
  explicit HistoryStore(std::string dir) : dir_(std::move(dir)) {}

  // The folder that the user's environment names.
  static std::string DefaultDir();

  // A name may serve as a file name: 1 to 64 ASCII letters, digits, '_', '-'
  // and '.', not starting with '.'. Any other name has no list.
  static bool ValidName(const std::string& name);

  // The entries of a list (CP866), newest first; none for an unknown or invalid name.
  std::vector<std::string> Entries(const std::string& name) const;
  // Puts `entry` (CP866) at the top of the list, dropping an equal older one;
  // the list keeps its newest kMaxEntries. Empty entries are not kept.
  // False when the list could not be written.
  bool Add(const std::string& name, const std::string& entry);

  static constexpr std::size_t kMaxEntries = 50;

  const std::string& dir() const { return dir_; }

 private:
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace velqo::host
