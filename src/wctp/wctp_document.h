// The WCTP document of one page: one operation for one recipient, built as
// UTF-8 XML from the plugin's CP866 texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace velqo {

enum class WctpOperation {
  kSubmitRequest,        // wctp-SubmitRequest: a sender with an account (sender id, security code)
  kSubmitClientMessage,  // wctp-SubmitClientMessage: a transient client, no account
};

enum class WctpVersion { k1r1, k1r2, k1r3 };

// "wctp-dtd-v1r1" and so on: the wctpVersion attribute, and the DTD's name.
const char* WctpVersionName(WctpVersion version);

struct WctpPage {
  WctpOperation operation = WctpOperation::kSubmitRequest;
  WctpVersion version = WctpVersion::k1r3;
  bool doctype = false;           // a DOCTYPE line naming the version's DTD
  platform::LocalTime timestamp;  // the time of sending
  std::string message_id;         // empty: none (SubmitRequest only)
  // The texts, in CP866.
  std::string sender_id;
  std::string security_code;  // empty: none sent (SubmitRequest only)
  std::string recipient_id;
  std::string text;
};

// The whole document, from its XML declaration on.
std::string WctpDocument(const WctpPage& page);

// "2026-12-22T06:30:00".
std::string WctpTimestampText(const platform::LocalTime& time);

// A message id for an operation of a send started at `time`, with a
// `serial` number that no other operation of this user took:
// "20261222063000-17" (plain digits, so every carrier takes it).
std::string WctpMessageId(const platform::LocalTime& time, uint32_t serial);

// The text as XML character data (`attribute`: inside a double-quoted
// attribute value), from CP866: converted to UTF-8, the markup characters
// escaped, control characters that XML 1.0 does not allow replaced by "?".
// Tab, LF and CR come through unchanged, as character references where a
// parser would otherwise turn them into something else.
std::string WctpEscape(const std::string& cp866, bool attribute);

}  // namespace velqo
