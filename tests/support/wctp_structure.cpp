/*
 * Parses a WCTP submit document and checks it from the root down to the message text. Names of
 * children and attributes are compared as whole lists, so a missing or an extra one fails as
 * surely as a wrong one. Mismatched child lists stop the check before code that indexes into them;
 * other differences are recorded and the check goes on.
 */
#include "support/wctp_structure.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <vector>

#include "platform/posix/posix_layers.h"

namespace velqo::testing {
namespace {

using platform::XmlElement;

std::vector<std::string> Names(const XmlElement& element) {
  std::vector<std::string> names;
  for (const XmlElement& child : element.children) names.push_back(child.name);
  return names;
}

std::vector<std::string> AttributeNames(const XmlElement& element) {
  std::vector<std::string> names;
  for (const auto& attribute : element.attributes) names.push_back(attribute.first);
  return names;
}

// Gives a marker instead of an empty string, so an attribute that is absent and one that is
// present but empty compare as different.
std::string Value(const XmlElement& element, const char* name) {
  const std::string* value = element.Attribute(name);
  return value != nullptr ? *value : "<absent>";
}

}  // namespace

// A failed ASSERT leaves only this function, so the calling test goes on after it.
void ExpectWctpStructure(const std::string& document, const ExpectedPage& expected, const std::string& where) {
  SCOPED_TRACE(where);
  using Strings = std::vector<std::string>;
  // Searching backwards from position 0 can match only at the very start, so even one blank before
  // the declaration fails.
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << "the XML declaration first";
  const std::optional<XmlElement> root = platform::posix::Xml().Parse(document);
  ASSERT_TRUE(root.has_value()) << "not well-formed XML:\n" << document;
  EXPECT_EQ(root->name, "wctp-Operation");
  EXPECT_EQ(AttributeNames(*root), Strings{"wctpVersion"});
  EXPECT_EQ(Value(*root, "wctpVersion"), expected.version);
  const std::string operation = expected.client ? "wctp-SubmitClientMessage" : "wctp-SubmitRequest";
  const std::string header_name = expected.client ? "wctp-SubmitClientHeader" : "wctp-SubmitHeader";
  // Exactly one child is required, which makes the index below valid.
  ASSERT_EQ(Names(*root), Strings{operation});
  const XmlElement& submit = root->children[0];
  ASSERT_EQ(Names(submit), (Strings{header_name, "wctp-Payload"}));

  const XmlElement& header = submit.children[0];
  EXPECT_EQ(AttributeNames(header), Strings{"submitTimestamp"});
  // The whole value must match: date, "T" and time to the second, with no fraction or zone suffix.
  // "2024-02-31T23:59:59" would pass, since days are not checked against the month.
  EXPECT_TRUE(std::regex_match(Value(header, "submitTimestamp"),
                               std::regex(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])T([01]\d|2[0-3]):[0-5]\d:[0-5]\d)")))
      << Value(header, "submitTimestamp");
  if (expected.client) {
    ASSERT_EQ(Names(header), (Strings{"wctp-ClientOriginator", "wctp-Recipient"}));
    EXPECT_EQ(AttributeNames(header.children[0]), Strings{"senderID"});
  } else {
    ASSERT_EQ(Names(header), (Strings{"wctp-Originator", "wctp-MessageControl", "wctp-Recipient"}));
    const XmlElement& originator = header.children[0];
    Strings originator_attributes{"senderID"};
    // The expected list grows only with a code, so an unexpected securityCode fails too.
    if (!expected.security_code.empty()) originator_attributes.push_back("securityCode");
    EXPECT_EQ(AttributeNames(originator), originator_attributes);
    if (!expected.security_code.empty()) {
      EXPECT_EQ(Value(originator, "securityCode"), expected.security_code);
    }
    const XmlElement& control = header.children[1];
    EXPECT_EQ(Value(control, "messageID"), expected.message_id.empty() ? "<absent>" : expected.message_id);
    // A one-way sender asks for nothing back.
    for (const char* flag : {"allowResponse", "notifyWhenQueued", "notifyWhenDelivered"}) {
      EXPECT_EQ(Value(control, flag), "false") << flag;
    }
  }
  EXPECT_EQ(Value(header.children[0], "senderID"), expected.sender_id);
  // The recipient is the last child in both forms, second of two or third of three.
  const XmlElement& recipient = header.children.back();
  EXPECT_EQ(AttributeNames(recipient), Strings{"recipientID"});
  EXPECT_EQ(Value(recipient, "recipientID"), expected.recipient_id);

  const XmlElement& payload = submit.children[1];
  ASSERT_EQ(Names(payload), Strings{"wctp-Alphanumeric"});
  EXPECT_TRUE(payload.children[0].children.empty());
  EXPECT_EQ(payload.children[0].text, expected.text);
}

}  // namespace velqo::testing
