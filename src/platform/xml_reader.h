// An XML 1.0 parser that reads a whole document into a small tree. The
// operating system's parser does the reading; nothing here is hand-written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velqo::platform {

// Documents nested deeper than this are refused.
inline constexpr int kDeepestXml = 64;

struct XmlElement {
  std::string name;  // the local name, UTF-8
  std::vector<std::pair<std::string, std::string>> attributes;  // local name and value, UTF-8, in order
  std::string text;  // the character data directly inside, CDATA included, UTF-8
  std::vector<XmlElement> children;

  // The value of attribute `name`; null when there is none.
  const std::string* Attribute(std::string_view name) const {
    for (const auto& attribute : attributes) {
      if (attribute.first == name) return &attribute.second;
    }
    return nullptr;
  }
};

class XmlParser {
 public:
  virtual ~XmlParser() = default;
  // The document's root element; nothing when the bytes are not a
  // well-formed document, are nested deeper than kDeepestXml, or declare
  // entities of their own. No external DTD or entity is ever fetched.
  virtual std::optional<XmlElement> Parse(std::string_view document) = 0;
};

}  // namespace velqo::platform
