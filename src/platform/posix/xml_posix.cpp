// The XML parser over libxml2: no network, no DTD loaded, no entity of the
// document's own expanded.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

std::string Text(const xmlChar* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

bool Fill(const xmlNode& node, int depth, XmlElement* element) {
  if (depth > kDeepestXml) return false;
  element->name = Text(node.name);
  for (const xmlAttr* attribute = node.properties; attribute != nullptr; attribute = attribute->next) {
    xmlChar* value = xmlNodeListGetString(node.doc, attribute->children, 1);
    element->attributes.emplace_back(Text(attribute->name), Text(value));
    xmlFree(value);
  }
  for (const xmlNode* child = node.children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      element->text += Text(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      element->children.emplace_back();
      if (!Fill(*child, depth + 1, &element->children.back())) return false;
    }
  }
  return true;
}

class LibxmlParser final : public XmlParser {
 public:
  std::optional<XmlElement> Parse(std::string_view document) override {
    if (document.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                // A carrier's bad answer is the caller's to report, not libxml2's.
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return std::nullopt;
    std::optional<XmlElement> root;
    const xmlNode* top = xmlDocGetRootElement(doc);
    // A DOCTYPE that declares anything itself (an internal subset) is how
    // entity bombs come in; an answer never needs one.
    const bool declares = doc->intSubset != nullptr && doc->intSubset->children != nullptr;
    if (top != nullptr && !declares) {
      root.emplace();
      if (!Fill(*top, 1, &*root)) root.reset();
    }
    xmlFreeDoc(doc);
    return root;
  }
};

}  // namespace

XmlParser& Xml() {
  static LibxmlParser parser;
  return parser;
}

}  // namespace velqo::platform::posix
