// Checks a WCTP document that the plugin built (or a carrier received)
// against the protocol's structure, element by element, read with the real
// XML parser.
#pragma once

#include <string>

namespace velqo::testing {

// What the document must hold; texts in UTF-8.
struct ExpectedPage {
  bool client = false;  // wctp-SubmitClientMessage, else wctp-SubmitRequest
  std::string version = "wctp-dtd-v1r3";
  std::string sender_id;
  std::string security_code;  // empty: the attribute must be absent
  std::string message_id;     // empty: the attribute must be absent
  std::string recipient_id;
  std::string text;
};

// Adds a test failure for every difference, naming it; `where` goes into
// each message.
void ExpectWctpStructure(const std::string& document, const ExpectedPage& expected, const std::string& where);

}  // namespace velqo::testing
