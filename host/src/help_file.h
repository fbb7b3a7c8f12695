// The plugin's help files beside the module (*.hlf): after the
// ".Language=" line, each topic starts with a line "@Name" and runs to the
// next. In a topic's text "#" marks emphasis, "~text~@Topic@" a link, and a
// line starting with "$" its heading; they are shown as plain text, and the
// links are kept apart so that they can be followed.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

// A link in a shown line: its text's columns, and the topic it leads to.
struct HelpLink {
  std::size_t line = 0;
  std::size_t column = 0, length = 0;
  std::string topic;

  bool operator==(const HelpLink& other) const = default;
};

struct HelpTopic {
  std::vector<std::string> lines;  // CP866, as shown
  std::vector<HelpLink> links;     // in reading order
};

class HelpFile {
 public:
  // The help file of `language` in `dir`, if there is one.
  static std::optional<HelpFile> Find(const std::string& dir, const std::string& language);
  static HelpFile FromContent(const std::string& content);

  // The topic as shown, or none for an unknown topic.
  std::optional<HelpTopic> Topic(const std::string& name) const;

 private:
  std::map<std::string, HelpTopic> topics_;
};

// One line of a topic as it is shown; the links in it, when asked for, are
// added to `links` under the line number `line`.
std::string ShownHelpLine(const std::string& line, std::vector<HelpLink>* links = nullptr, std::size_t number = 0);

}  // namespace velqo::host
