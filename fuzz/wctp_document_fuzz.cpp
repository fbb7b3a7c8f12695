// WCTP documents built from texts of any CP866 bytes are well-formed XML, in
// the protocol's structure, and give every text back as typed (in UTF-8),
// with only the control characters that XML 1.0 forbids turned into "?".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "platform/posix/posix_layers.h"
#include "text/utf8.h"
#include "wctp/wctp_document.h"

namespace {

using velqo::platform::XmlElement;

// What a parser must read back for a typed text.
std::string Expected(const std::string& cp866) {
  // Bytes are replaced before the conversion: "a", 0x01, "b" is expected back as "a?b", while tab,
  // line feed and carriage return stay as they are.
  std::string allowed = cp866;
  for (char& c : allowed) {
    // Where char is signed, a CP866 byte from 0x80 up would compare as negative without this cast,
    // fall below 0x20 and wrongly be expected as "?".
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && c != '\t' && c != '\n' && c != '\r') c = '?';
  }
  return velqo::Cp866ToUtf8(allowed);
}

// Gives the first child of that name, or null. The pointer leads into `element`, so the parsed
// tree must outlive it.
const XmlElement* Child(const XmlElement& element, const char* name) {
  for (const XmlElement& child : element.children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

std::string Attribute(const XmlElement* element, const char* name) {
  // The null check lets callers pass Child's result straight in: a missing element is caught here,
  // a missing attribute below.
  FUZZ_CHECK(element != nullptr);
  const std::string* value = element->Attribute(name);
  FUZZ_CHECK(value != nullptr);
  return *value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  velqo::WctpPage page;
  const bool client = input.ConsumeBool();
  page.operation = client ? velqo::WctpOperation::kSubmitClientMessage : velqo::WctpOperation::kSubmitRequest;
  page.version = static_cast<velqo::WctpVersion>(input.ConsumeIntegralInRange<int>(0, 2));
  page.doctype = input.ConsumeBool();
  page.timestamp.year = input.ConsumeIntegralInRange(1980, 2099);
  page.timestamp.month = input.ConsumeIntegralInRange(1, 12);
  // Days stop at 28, so every year and month drawn makes a real date.
  page.timestamp.day = input.ConsumeIntegralInRange(1, 28);
  page.timestamp.hour = input.ConsumeIntegralInRange(0, 23);
  page.timestamp.minute = input.ConsumeIntegralInRange(0, 59);
  page.timestamp.second = input.ConsumeIntegralInRange(0, 59);
  page.message_id = input.ConsumeRandomLengthString(40);
  page.sender_id = input.ConsumeRandomLengthString(80);
  page.security_code = input.ConsumeRandomLengthString(40);
  page.recipient_id = input.ConsumeRandomLengthString(40);
  // Takes all that is left of the input, so it has to come after every other draw.
  page.text = input.ConsumeRemainingBytesAsString();
  // The plugin's texts end at their first zero byte.
  for (std::string* text : {&page.message_id, &page.sender_id, &page.security_code, &page.recipient_id, &page.text}) {
    // The cut comes before the document is built, so the document and Expected see the same text:
    // "ab", 0, "cd" is "ab" for both.
    text->resize(text->find('\0') == std::string::npos ? text->size() : text->find('\0'));
  }

  const std::string document = velqo::WctpDocument(page);
  const std::optional<XmlElement> root = velqo::platform::posix::Xml().Parse(document);
  FUZZ_CHECK(root.has_value());
  FUZZ_CHECK(root->name == "wctp-Operation");
  FUZZ_CHECK(Attribute(&*root, "wctpVersion") == velqo::WctpVersionName(page.version));
  const XmlElement* operation = Child(*root, client ? "wctp-SubmitClientMessage" : "wctp-SubmitRequest");
  // One child exactly: a text that broke out of its place as markup could show up as a second one.
  FUZZ_CHECK(operation != nullptr && root->children.size() == 1);
  const XmlElement* header = Child(*operation, client ? "wctp-SubmitClientHeader" : "wctp-SubmitHeader");
  FUZZ_CHECK(header != nullptr);
  FUZZ_CHECK(Attribute(header, "submitTimestamp") == velqo::WctpTimestampText(page.timestamp));
  const XmlElement* originator = Child(*header, client ? "wctp-ClientOriginator" : "wctp-Originator");
  // XML parsers turn a raw tab or line break in an attribute into a blank, so this holds only if
  // such characters are written as character references.
  FUZZ_CHECK(Attribute(originator, "senderID") == Expected(page.sender_id));
  if (!client && !page.security_code.empty()) {
    FUZZ_CHECK(Attribute(originator, "securityCode") == Expected(page.security_code));
  }
  // The code must be absent, not empty, in these cases. `originator` is known not to be null,
  // since Attribute checked it for senderID.
  if (client || page.security_code.empty()) FUZZ_CHECK(originator->Attribute("securityCode") == nullptr);
  FUZZ_CHECK(Attribute(Child(*header, "wctp-Recipient"), "recipientID") == Expected(page.recipient_id));
  const XmlElement* payload = Child(*operation, "wctp-Payload");
  FUZZ_CHECK(payload != nullptr);
  const XmlElement* text = Child(*payload, "wctp-Alphanumeric");
  // A typed "<b>" has to come back as characters, never as a child element.
  FUZZ_CHECK(text != nullptr && text->children.empty());
  FUZZ_CHECK(text->text == Expected(page.text));
  return 0;
}
