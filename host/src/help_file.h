// The plugin's help files beside the module (*.hlf): after the
// ".Language=" line, each topic starts with a line "@Name" and runs to the
// next. In a topic's text "#" marks emphasis, "~text~@Topic@" a link, and a
// line starting with "$" its heading; they are shown as plain text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

class HelpFile {
 public:
  // The help file of `language` in `dir`, if there is one.
  static std::optional<HelpFile> Find(const std::string& dir, const std::string& language);
  static HelpFile FromContent(const std::string& content);

  // The topic's lines as shown (CP866), or none for an unknown topic.
  std::optional<std::vector<std::string>> Topic(const std::string& name) const;

 private:
  std::map<std::string, std::vector<std::string>> topics_;
};

// One line of a topic as it is shown.
std::string ShownHelpLine(const std::string& line);

}  // namespace velqo::host
