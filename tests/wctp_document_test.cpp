// The WCTP documents of single pages: their structure, their escaping and
// the CP866 texts in them as UTF-8.
#include "wctp/wctp_document.h"

#include <gtest/gtest.h>

#include <string>

#include "support/wctp_structure.h"

namespace velqo {
namespace {

using testing::ExpectedPage;
using testing::ExpectWctpStructure;

// "Привет" in CP866 and in UTF-8.
const std::string kPrivet866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// Operation, version and doctype are left at their defaults. The full text in the first test shows
// what these mean: a submit request, version v1r3 and no DOCTYPE line.
WctpPage Page() {
  WctpPage page;
  page.timestamp = {.day = 22, .month = 12, .hour = 6, .minute = 30, .second = 5, .year = 2026};
  page.message_id = "20261222063005-1";
  page.sender_id = "noc@example.net";
  page.security_code = "s3cret";
  page.recipient_id = "5551234";
  page.text = "Disk full on db1";
  return page;
}

// Repeats the values of Page() as literals. Change both together, or the tests that start from the
// pair fail.
ExpectedPage Expected() {
  ExpectedPage expected;
  expected.sender_id = "noc@example.net";
  expected.security_code = "s3cret";
  expected.message_id = "20261222063005-1";
  expected.recipient_id = "5551234";
  expected.text = "Disk full on db1";
  return expected;
}

// Compares the whole text, so indentation, attribute order and the final line end count too. Later
// documents are checked by structure and by single pieces.
TEST(WctpDocumentTest, ASubmitRequestAsTheProtocolLaysItOut) {
  const std::string doc = WctpDocument(Page());
  EXPECT_EQ(doc,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<wctp-Operation wctpVersion=\"wctp-dtd-v1r3\">\n"
            "  <wctp-SubmitRequest>\n"
            "    <wctp-SubmitHeader submitTimestamp=\"2026-12-22T06:30:05\">\n"
            "      <wctp-Originator senderID=\"noc@example.net\" securityCode=\"s3cret\"/>\n"
            "      <wctp-MessageControl messageID=\"20261222063005-1\" allowResponse=\"false\" "
            "notifyWhenQueued=\"false\" notifyWhenDelivered=\"false\"/>\n"
            "      <wctp-Recipient recipientID=\"5551234\"/>\n"
            "    </wctp-SubmitHeader>\n"
            "    <wctp-Payload>\n"
            "      <wctp-Alphanumeric>Disk full on db1</wctp-Alphanumeric>\n"
            "    </wctp-Payload>\n"
            "  </wctp-SubmitRequest>\n"
            "</wctp-Operation>\n");
  ExpectWctpStructure(doc, Expected(), "submit request");
}

TEST(WctpDocumentTest, WithoutASecurityCodeOrMessageIdTheirAttributesAreLeftOut) {
  WctpPage page = Page();
  page.security_code.clear();
  page.message_id.clear();
  ExpectedPage expected = Expected();
  expected.security_code.clear();
  expected.message_id.clear();
  const std::string doc = WctpDocument(page);
  ExpectWctpStructure(doc, expected, "no code, no id");
  // A raw search besides the structure check: an empty code has to drop the attribute, not write
  // it with an empty value.
  EXPECT_EQ(doc.find("securityCode"), std::string::npos);
}

TEST(WctpDocumentTest, ATransientClientSendsNoSecurityCode) {
  WctpPage page = Page();
  page.operation = WctpOperation::kSubmitClientMessage;
  ExpectedPage expected = Expected();
  expected.client = true;
  const std::string doc = WctpDocument(page);
  ExpectWctpStructure(doc, expected, "client message");
  // The page still holds the code and the message ID from Page(), so the two searches show that
  // the operation alone keeps them out of the document.
  EXPECT_EQ(doc.find("s3cret"), std::string::npos);
  EXPECT_EQ(doc.find("MessageControl"), std::string::npos);
}

TEST(WctpDocumentTest, TheVersionAndTheDoctypeLine) {
  struct Case {
    WctpVersion version;
    bool doctype;
    const char* name;
  } cases[] = {
      {WctpVersion::k1r1, false, "wctp-dtd-v1r1"},
      {WctpVersion::k1r2, true, "wctp-dtd-v1r2"},
      {WctpVersion::k1r3, true, "wctp-dtd-v1r3"},
  };
  for (const Case& c : cases) {
    WctpPage page = Page();
    page.version = c.version;
    page.doctype = c.doctype;
    ExpectedPage expected = Expected();
    expected.version = c.name;
    const std::string doc = WctpDocument(page);
    ExpectWctpStructure(doc, expected, c.name);
    const std::string doctype =
        std::string("<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/") + c.name + ".dtd\">\n";
    // Start of the second line, just past the XML declaration, where the DOCTYPE has to stand.
    const std::size_t declaration_end = doc.find('\n') + 1;
    if (c.doctype) {
      EXPECT_EQ(doc.substr(declaration_end, doctype.size()), doctype) << c.name;
    } else {
      EXPECT_EQ(doc.find("DOCTYPE"), std::string::npos) << c.name;
    }
  }
}

TEST(WctpDocumentTest, MarkupAndLineEndsInEveryFieldArriveAsTyped) {
  const std::string awkward = "a<b>&c\"d'e\tf\r\ng";
  WctpPage page = Page();
  page.sender_id = page.security_code = page.recipient_id = page.text = awkward;
  ExpectedPage expected = Expected();
  expected.sender_id = expected.security_code = expected.recipient_id = expected.text = awkward;
  const std::string doc = WctpDocument(page);
  ExpectWctpStructure(doc, expected, "markup");
  // In element text the quotes, tab and line feed stay raw, but the carriage return becomes a
  // reference: an XML parser reads a raw CR LF as a single LF, and the CR would be lost.
  EXPECT_NE(doc.find("<wctp-Alphanumeric>a&lt;b&gt;&amp;c\"d'e\tf&#13;\ng</wctp-Alphanumeric>"), std::string::npos);
  // In an attribute the tab and both line end characters need references, since a parser turns raw
  // ones into blanks. The double quote would end the value; the apostrophe would not.
  EXPECT_NE(doc.find("recipientID=\"a&lt;b&gt;&amp;c&quot;d'e&#9;f&#13;&#10;g\""), std::string::npos);
}

TEST(WctpDocumentTest, CyrillicBecomesUtf8AndForbiddenControlCharactersQuestionMarks) {
  WctpPage page = Page();
  page.sender_id = kPrivet866;
  // Two literals, because a hex escape takes in every hex digit after it: joined, the 4 and the 2
  // would become part of the first escape.
  page.recipient_id = "\x01" "42\x1B";
  page.text = kPrivet866 + "\x07 \xF0\xFC\x7F\x0C";  // "Привет", bell, "Ё№", DEL, form feed
  ExpectedPage expected = Expected();
  expected.sender_id = kPrivetUtf8;
  expected.recipient_id = "?42?";
  // After the word, 07 gives a question mark, F0 gives D0 81, FC gives E2 84 96 and 0C a question
  // mark. DEL passes unchanged, as XML 1.0 allows it.
  expected.text = kPrivetUtf8 + "? \xD0\x81\xE2\x84\x96\x7F?";
  ExpectWctpStructure(WctpDocument(page), expected, "cyrillic");
}

TEST(WctpDocumentTest, TimestampsAndMessageIds) {
  EXPECT_EQ(WctpTimestampText({.day = 2, .month = 1, .hour = 3, .minute = 4, .second = 5, .year = 2026}),
            "2026-01-02T03:04:05");
  // The year is padded to four digits: 999 becomes 0999.
  EXPECT_EQ(WctpTimestampText({.day = 31, .month = 12, .hour = 23, .minute = 59, .second = 59, .year = 999}),
            "0999-12-31T23:59:59");
  // The timestamp's digits without separators, then a dash and the number.
  EXPECT_EQ(WctpMessageId({.day = 22, .month = 12, .hour = 6, .minute = 30, .second = 5, .year = 2026}, 17),
            "20261222063005-17");
}

}  // namespace
}  // namespace velqo
