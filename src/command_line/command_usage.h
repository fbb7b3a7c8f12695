// The one-screen usage text of a one-line command: the synopsis, then the
// options two to a line where they fit, then notes. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velqo {

// The widest usage line, so that its box fits a screen of 80 columns.
inline constexpr std::size_t kUsageWidth = 72;
// Where the words of an option start in its half of a line.
inline constexpr std::size_t kUsageNamesWidth = 18;

struct UsageCell {
  std::string names;  // "-p, --to IDS"
  std::string words;  // what it does, in the user's language
};

// The cells in order, two to a line where both fit a half, a wider one on a
// line of its own (a half left free is filled by the next cell that fits);
// every line at most `width` characters.
std::vector<std::string> UsageLines(const std::vector<UsageCell>& cells, std::size_t width = kUsageWidth);

// The lines padded with blanks to the widest of them, so that a box that
// centres each line shows them as one block.
std::vector<std::string> AsBlock(std::vector<std::string> lines);

}  // namespace velqo
