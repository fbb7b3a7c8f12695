// The XML parser over XmlLite, loaded when first used (the cross compiler has
// its header but no import library for it): DOCTYPE lines read, nothing
// external resolved, a document that declares anything itself refused.
#include <windows.h>
#include <objidl.h>
#include <xmllite.h>

#include <cstring>
#include <vector>

#include "platform/win32/library_win32.h"
#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID riid, void** reader, IMalloc* malloc);

// Entity references may not expand a document beyond this many characters.
constexpr LONG_PTR kLongestExpansion = 4096;

// The document's bytes as the stream that XmlLite reads.
class MemoryStream final : public ISequentialStream {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(ISequentialStream))) {
      *object = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The stream lives on the caller's stack and outlives the reader.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* into, ULONG room, ULONG* read) override {
    const std::size_t left = bytes_.size() - at_;
    const ULONG n = left < room ? static_cast<ULONG>(left) : room;
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    if (read != nullptr) *read = n;
    return n < room ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  ULONG references_ = 1;
};

std::string Utf8(const WCHAR* text, UINT length) {
  if (text == nullptr || length == 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// XML 1.0 allows no control character but tab, LF and CR, not even as a
// reference; a reader that lets one through (wine's) is held to that here.
bool Allowed(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

std::string LocalName(IXmlReader* reader) {
  const WCHAR* name = nullptr;
  UINT length = 0;
  return SUCCEEDED(reader->GetLocalName(&name, &length)) ? Utf8(name, length) : std::string();
}

std::string Value(IXmlReader* reader) {
  const WCHAR* value = nullptr;
  UINT length = 0;
  return SUCCEEDED(reader->GetValue(&value, &length)) ? Utf8(value, length) : std::string();
}

// Reads the nodes into the tree. False on any error of the document.
bool ReadTree(IXmlReader* reader, XmlElement* root) {
  std::vector<XmlElement*> open;  // the elements not yet closed, innermost last
  bool have_root = false;
  XmlNodeType type;
  HRESULT hr;
  while ((hr = reader->Read(&type)) == S_OK) {
    switch (type) {
      case XmlNodeType_Element: {
        if (open.empty() && have_root) return false;
        XmlElement* element = root;
        if (!open.empty()) {
          open.back()->children.emplace_back();
          element = &open.back()->children.back();
        }
        have_root = true;
        element->name = LocalName(reader);
        const bool empty = reader->IsEmptyElement() != FALSE;
        for (HRESULT at = reader->MoveToFirstAttribute(); at == S_OK; at = reader->MoveToNextAttribute()) {
          if (reader->IsDefault()) continue;
          element->attributes.emplace_back(LocalName(reader), Value(reader));
          if (!Allowed(element->attributes.back().second)) return false;
        }
        reader->MoveToElement();
        if (!empty) {
          open.push_back(element);
          if (static_cast<int>(open.size()) > kDeepestXml) return false;
        }
        break;
      }
      case XmlNodeType_EndElement:
        if (open.empty()) return false;
        open.pop_back();
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace:
        if (!open.empty()) {
          const std::string text = Value(reader);
          if (!Allowed(text)) return false;
          open.back()->text += text;
        }
        break;
      case XmlNodeType_DocumentType:
        // The value is the internal subset: declarations of the document's own.
        if (Value(reader).find_first_not_of(" \t\r\n") != std::string::npos) return false;
        break;
      default:
        break;
    }
  }
  return SUCCEEDED(hr) && have_root && open.empty();
}

class XmlLiteParser final : public XmlParser {
 public:
  std::optional<XmlElement> Parse(std::string_view document) override {
    if (!Load()) return std::nullopt;
    IXmlReader* reader = nullptr;
    if (FAILED(create_(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr)) || reader == nullptr) {
      return std::nullopt;
    }
    MemoryStream stream(document);
    std::optional<XmlElement> root;
    // A reader without the expansion limit (wine's) reads no internal subset at all.
    reader->SetProperty(XmlReaderProperty_MaxEntityExpansion, kLongestExpansion);
    if (SUCCEEDED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse)) &&
        SUCCEEDED(reader->SetProperty(XmlReaderProperty_XmlResolver, 0)) && SUCCEEDED(reader->SetInput(&stream))) {
      root.emplace();
      if (!ReadTree(reader, &*root)) root.reset();
    }
    reader->Release();
    return root;
  }

 private:
  bool Load() {
    if (!tried_) {
      tried_ = true;
      create_ = LibraryEntry<CreateXmlReaderFn>(LoadLibraryA("xmllite.dll"), "CreateXmlReader");
    }
    return create_ != nullptr;
  }

  bool tried_ = false;
  CreateXmlReaderFn create_ = nullptr;
};

}  // namespace

XmlParser& Xml() {
  static XmlLiteParser parser;
  return parser;
}

}  // namespace velqo::platform::win32
