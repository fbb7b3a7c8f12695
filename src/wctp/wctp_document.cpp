#include "wctp/wctp_document.h"

#include <cstdio>

#include "text/utf8.h"

namespace velqo {

const char* WctpVersionName(WctpVersion version) {
  switch (version) {
    case WctpVersion::k1r1:
      return "wctp-dtd-v1r1";
    case WctpVersion::k1r2:
      return "wctp-dtd-v1r2";
    case WctpVersion::k1r3:
      break;
  }
  return "wctp-dtd-v1r3";
}

std::string WctpEscape(const std::string& cp866, bool attribute) {
  std::string out;
  for (char c : Cp866ToUtf8(cp866)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      // A parser turns CR (and CR LF) into LF, and inside an attribute every
      // tab and line end into a blank; references keep them as they are.
      case '\r': out += "&#13;"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string WctpTimestampText(const platform::LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year % 10000, time.month % 100,
                time.day % 100, time.hour % 100, time.minute % 100, time.second % 100);
  return text;
}

std::string WctpMessageId(const platform::LocalTime& time, uint32_t serial) {
  std::string digits;
  for (char c : WctpTimestampText(time)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits + "-" + std::to_string(serial);
}

namespace {

std::string Attribute(const char* name, const std::string& cp866) {
  return std::string(" ") + name + "=\"" + WctpEscape(cp866, true) + "\"";
}

}  // namespace

std::string WctpDocument(const WctpPage& page) {
  const std::string version = WctpVersionName(page.version);
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (page.doctype) {
    doc += "<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/" + version + ".dtd\">\n";
  }
  doc += "<wctp-Operation wctpVersion=\"" + version + "\">\n";
  const bool client = page.operation == WctpOperation::kSubmitClientMessage;
  const std::string operation = client ? "wctp-SubmitClientMessage" : "wctp-SubmitRequest";
  const std::string header = client ? "wctp-SubmitClientHeader" : "wctp-SubmitHeader";
  doc += "  <" + operation + ">\n";
  doc += "    <" + header + " submitTimestamp=\"" + WctpTimestampText(page.timestamp) + "\">\n";
  if (client) {
    doc += "      <wctp-ClientOriginator" + Attribute("senderID", page.sender_id) + "/>\n";
  } else {
    doc += "      <wctp-Originator" + Attribute("senderID", page.sender_id);
    if (!page.security_code.empty()) doc += Attribute("securityCode", page.security_code);
    doc += "/>\n";
    // A one-way sender asks for no answer and no notice of any kind.
    doc += "      <wctp-MessageControl";
    if (!page.message_id.empty()) doc += Attribute("messageID", page.message_id);
    doc += " allowResponse=\"false\" notifyWhenQueued=\"false\" notifyWhenDelivered=\"false\"/>\n";
  }
  doc += "      <wctp-Recipient" + Attribute("recipientID", page.recipient_id) + "/>\n";
  doc += "    </" + header + ">\n";
  doc += "    <wctp-Payload>\n";
  doc += "      <wctp-Alphanumeric>" + WctpEscape(page.text, false) + "</wctp-Alphanumeric>\n";
  doc += "    </wctp-Payload>\n";
  doc += "  </" + operation + ">\n";
  doc += "</wctp-Operation>\n";
  return doc;
}

}  // namespace velqo
