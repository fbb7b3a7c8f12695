#include "command_line/command_usage.h"

#include <algorithm>

namespace velqo {
namespace {

std::string CellText(const UsageCell& cell) {
  std::string text = cell.names;
  text += text.size() < kUsageNamesWidth ? std::string(kUsageNamesWidth - text.size(), ' ') : " ";
  return text + cell.words;
}

std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace

std::vector<std::string> UsageLines(const std::vector<UsageCell>& cells, std::size_t width) {
  // The left half keeps one blank between it and the right one.
  const std::size_t half = (width + 1) / 2;
  std::vector<std::string> lines;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t waiting = kNone;  // the line whose right half is free
  for (const UsageCell& cell : cells) {
    const std::string text = CellText(cell);
    if (text.size() >= half) {
      // Too wide for a half: a line of its own, and a half that waits still
      // takes the next cell that fits.
      lines.push_back(Cut(text, width));
    } else if (waiting != kNone) {
      std::string& line = lines[waiting];
      line += std::string(half - line.size(), ' ') + text;
      waiting = kNone;
    } else {
      waiting = lines.size();
      lines.push_back(text);
    }
  }
  return lines;
}

std::vector<std::string> AsBlock(std::vector<std::string> lines) {
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  for (std::string& line : lines) line.resize(widest, ' ');
  return lines;
}

}  // namespace velqo
