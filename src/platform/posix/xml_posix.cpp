// The XML parser over libxml2: no network, no DTD loaded, no entity of the
// document's own expanded. libxml2 is loaded at the first answer to read
// (LibraryOnDemand); only its headers are used at build time.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

#include "platform/posix/library_on_demand.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// The calls of libxml2 that reading an answer makes.
struct XmlCalls {
  xmlDoc* (*read_memory)(const char*, int, const char*, const char*, int);
  xmlNode* (*root_element)(const xmlDoc*);
  xmlChar* (*list_string)(xmlDoc*, const xmlNode*, int);
  void (*free_doc)(xmlDoc*);
  xmlFreeFunc free;  // xmlFree is a variable of libxml2 that holds its release function
};

const XmlCalls* Libxml() {
  static const char* const kNames[] = {"xmlReadMemory", "xmlDocGetRootElement", "xmlNodeListGetString",
                                       "xmlFreeDoc", "xmlFree"};
  constexpr int kCount = sizeof kNames / sizeof kNames[0];
  static LibraryOnDemand library("libxml2.so.2");
  static void* symbols[kCount] = {};
  static XmlCalls calls{};
  if (!library.Open(kNames, symbols, kCount, nullptr)) return nullptr;
  if (calls.read_memory == nullptr) {
    calls = {reinterpret_cast<xmlDoc* (*)(const char*, int, const char*, const char*, int)>(symbols[0]),
             reinterpret_cast<xmlNode* (*)(const xmlDoc*)>(symbols[1]),
             reinterpret_cast<xmlChar* (*)(xmlDoc*, const xmlNode*, int)>(symbols[2]),
             reinterpret_cast<void (*)(xmlDoc*)>(symbols[3]), *static_cast<xmlFreeFunc*>(symbols[4])};
  }
  return &calls;
}

std::string Text(const xmlChar* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

bool Fill(const XmlCalls& lib, const xmlNode& node, int depth, XmlElement* element) {
  if (depth > kDeepestXml) return false;
  element->name = Text(node.name);
  for (const xmlAttr* attribute = node.properties; attribute != nullptr; attribute = attribute->next) {
    xmlChar* value = lib.list_string(node.doc, attribute->children, 1);
    element->attributes.emplace_back(Text(attribute->name), Text(value));
    lib.free(value);
  }
  for (const xmlNode* child = node.children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      element->text += Text(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      element->children.emplace_back();
      if (!Fill(lib, *child, depth + 1, &element->children.back())) return false;
    }
  }
  return true;
}

class LibxmlParser final : public XmlParser {
 public:
  std::optional<XmlElement> Parse(std::string_view document) override {
    if (document.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // Without libxml2 no answer reads clearly: the page is of unknown delivery.
    const XmlCalls* lib = Libxml();
    if (lib == nullptr) return std::nullopt;
    xmlDoc* doc = lib->read_memory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                   // A carrier's bad answer is the caller's to report, not libxml2's.
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return std::nullopt;
    std::optional<XmlElement> root;
    const xmlNode* top = lib->root_element(doc);
    // A DOCTYPE that declares anything itself (an internal subset) is how
    // entity bombs come in; an answer never needs one.
    const bool declares = doc->intSubset != nullptr && doc->intSubset->children != nullptr;
    if (top != nullptr && !declares) {
      root.emplace();
      if (!Fill(*lib, *top, 1, &*root)) root.reset();
    }
    lib->free_doc(doc);
    return root;
  }
};

}  // namespace

XmlParser& Xml() {
  static LibxmlParser parser;
  return parser;
}

}  // namespace velqo::platform::posix
