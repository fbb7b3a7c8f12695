/*
 * Turns the values of one WCTP operation into a page of named texts and back, and judges from such
 * a page whether it can be posted and which connection it may share. One static layout serves both
 * directions for most names; operation, version and the two flags are written and read by hand
 * beside it, so a change to one direction needs the same change in the other. The check before
 * sending asks the layout first, then rebuilds the values and looks at the start of the URL.
 */
#include "wctp/wctp_page.h"

#include <array>
#include <utility>

namespace velqo {
namespace {

const PageLayout<WctpValues>& Layout() {
  static const PageLayout<WctpValues> layout{
      {{"url", &WctpValues::url},
       {"trusted", &WctpValues::trusted_certificates},
       {"sender", &WctpValues::sender_id},
       {"security_code", &WctpValues::security_code, true},
       {"recipient", &WctpValues::recipient_id},
       {"text", &WctpValues::text},
       {"message_id", &WctpValues::message_id}},
      {{"connect_ms", &WctpValues::connect_timeout_ms},
       {"answer_ms", &WctpValues::answer_timeout_ms},
       {"pause", &WctpValues::pause}},
  };
  return layout;
}

constexpr std::array<std::pair<WctpOperation, const char*>, 2> kOperations = {
    {{WctpOperation::kSubmitRequest, "submit-request"}, {WctpOperation::kSubmitClientMessage, "client-message"}}};
constexpr std::array<WctpVersion, 3> kVersions = {WctpVersion::k1r1, WctpVersion::k1r2, WctpVersion::k1r3};

}  // namespace

PageValues WctpPageValues(const WctpValues& values) {
  PageValues page = Layout().Keep(values);
  // An operation without a word in kOperations puts nothing on the page, and WctpValuesFrom then
  // refuses the page as a whole.
  for (const auto& [operation, word] : kOperations) {
    if (operation == values.operation) page.Put("operation", word);
  }
  page.Put("version", WctpVersionName(values.version));
  page.PutFlag("doctype", values.doctype);
  // Written only when true, because the reader takes a missing plain_http as false; a missing
  // doctype makes the read fail.
  if (values.plain_http) page.PutFlag("plain_http", true);
  return page;
}

std::optional<WctpValues> WctpValuesFrom(const PageValues& page) {
  std::optional<WctpValues> values = Layout().Read(page);
  const std::optional<std::string> operation = page.Get("operation");
  const std::optional<std::string> version = page.Get("version");
  const std::optional<bool> doctype = page.GetFlag("doctype");
  if (!values || !operation || !version || !doctype) return std::nullopt;
  bool known_operation = false, known_version = false;
  for (const auto& [kept, word] : kOperations) {
    if (*operation == word) {
      values->operation = kept;
      known_operation = true;
    }
  }
  for (WctpVersion kept : kVersions) {
    if (*version == WctpVersionName(kept)) {
      values->version = kept;
      known_version = true;
    }
  }
  if (!known_operation || !known_version) return std::nullopt;
  values->doctype = *doctype;
  values->plain_http = page.GetFlag("plain_http").value_or(false);
  return values;
}

std::string WctpUnsendable(const PageValues& page) {
  if (std::string problem = Layout().Problem(page); !problem.empty()) return problem;
  const std::optional<WctpValues> values = WctpValuesFrom(page);
  if (!values) return "no operation or DTD version this build knows";
  if (values->url.rfind("https://", 0) != 0 && values->url.rfind("http://", 0) != 0) return "no carrier URL";
  // The code never goes in clear unless the send it came from allowed it.
  if (values->url.rfind("http://", 0) == 0 && !values->security_code.empty() && !values->plain_http) {
    return "a security code for plain http:// without --plain-http";
  }
  return "";
}

// The names listed are left out of the key. A name added to the page later splits connections by
// its value unless it is listed here too.
std::string WctpConnectionKey(const PageValues& page) {
  // Everything but what each document carries of its own.
  return ConversationKey(page, {"recipient", "text", "message_id", "sender", "security_code", "operation", "version",
                                "doctype", "pause"});
}

}  // namespace velqo
