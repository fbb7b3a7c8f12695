/*
 * Turns a help file's marked-up text into topics of plain lines, with the links cut out and kept
 * beside them. Find takes the first candidate for the language that opens and hands its bytes to
 * FromContent, which splits them at the topic lines and passes the lines under a topic through
 * ShownHelpLine. Topic gives out a copy, so a caller may change what it gets.
 */
#include "help_file.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "language_file.h"

namespace velqo::host {

std::optional<HelpFile> HelpFile::Find(const std::string& dir, const std::string& language) {
  for (const std::string& path : FilesForLanguage(dir, ".hlf", language)) {
    std::ifstream in(path, std::ios::binary);
    if (in) return FromContent(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return std::nullopt;
}

HelpFile HelpFile::FromContent(const std::string& content) {
  HelpFile help;
  std::istringstream in(content);
  std::string line;
  HelpTopic* topic = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line[0] == '@' && line[1] != '@') {
      // A name met twice goes on with the same topic. The pointer stays good while topics are
      // added, since a std::map does not move its elements.
      topic = &help.topics_[line.substr(1)];
      continue;
    }
    // Lines before the first topic are dropped. The size is taken before the push, so a link's
    // line number is the index that its line gets.
    if (topic != nullptr) topic->lines.push_back(ShownHelpLine(line, &topic->links, topic->lines.size()));
  }
  // Blank lines at a topic's end go (a link is never on one).
  for (auto& [name, shown] : help.topics_) {
    while (!shown.lines.empty() && shown.lines.back().empty()) shown.lines.pop_back();
  }
  return help;
}

std::optional<HelpTopic> HelpFile::Topic(const std::string& name) const {
  const auto found = topics_.find(name);
  if (found == topics_.end()) return std::nullopt;
  return found->second;
}

std::string ShownHelpLine(const std::string& line, std::vector<HelpLink>* links, std::size_t number) {
  std::string text = line;
  if (!text.empty() && text[0] == '$') text = text.substr(text.size() > 1 && text[1] == ' ' ? 2 : 1);
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '#' || c == '~') && i + 1 < text.size() && text[i + 1] == c) {
      shown += c;  // doubled: the character itself
      ++i;
    } else if (c == '#') {
      continue;
    } else if (c == '~') {
      // "~text~@Topic@": the text stays, the topic's name goes.
      const std::size_t end = text.find('~', i + 1);
      if (end == std::string::npos) continue;
      const std::size_t column = shown.size();
      shown += text.substr(i + 1, end - i - 1);
      i = end;
      if (i + 1 < text.size() && text[i + 1] == '@') {
        const std::size_t close = text.find('@', i + 2);
        if (close != std::string::npos) {
          const std::string topic = text.substr(i + 2, close - i - 2);
          // "See ~Keys~@Edit@ now" is shown as "See Keys now", with a link at column 4, length 4,
          // to "Edit": columns count shown characters, not markup.
          if (links != nullptr && !topic.empty() && shown.size() > column) {
            links->push_back(HelpLink{number, column, shown.size() - column, topic});
          }
          i = close;
        }
      }
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace velqo::host
