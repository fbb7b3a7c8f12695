/*
 * Translates between JSON bodies and the gateway's own structs. ParsePageRequest checks a body
 * step by step and returns at the first fault with `error` set; `request` may be partly filled by
 * then, so `error` has to be looked at first. The answer functions build their JSON from page
 * records or an error text and pass it through Dump, so that a stray byte in a far end's words
 * does not make the answer throw.
 */
#include "page_api.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace velqo::gateway {
namespace {

using nlohmann::json;

// Always UTC, to match the literal Z: 0 gives "1970-01-01T00:00:00Z".
std::string Rfc3339(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Text that JSON can carry: bytes that are not UTF-8 become U+FFFD.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

ParsedPageRequest ParsePageRequest(std::string_view body) {
  ParsedPageRequest out;
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // tested next.
  const json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    out.error = "the body is no JSON";
    return out;
  }
  if (!parsed.is_object()) {
    out.error = "the body is no JSON object";
    return out;
  }
  // Runs before the fields are read, so a misspelt name is reported as itself: {"txt": "hi"} is
  // answered with the unknown field "txt", not with "to" is missing.
  for (const auto& [key, value] : parsed.items()) {
    if (key != "to" && key != "text" && key != "route" && key != "subject") {
      out.error = "unknown field \"" + key + "\" (to, text, route, subject)";
      return out;
    }
  }
  const auto to = parsed.find("to");
  if (to == parsed.end()) {
    out.error = "\"to\" is missing";
    return out;
  }
  // One id becomes a list of one, so "123" and ["123"] give the same request.
  if (to->is_string()) {
    out.request.pager_ids.push_back(to->get<std::string>());
  } else if (to->is_array()) {
    for (const json& id : *to) {
      if (!id.is_string()) {
        out.error = "\"to\" must hold pager ids as texts";
        return out;
      }
      out.request.pager_ids.push_back(id.get<std::string>());
    }
  } else {
    out.error = "\"to\" must be a pager id or a list of them";
    return out;
  }
  if (out.request.pager_ids.empty()) {
    out.error = "\"to\" holds no pager id";
    return out;
  }
  const auto text = parsed.find("text");
  if (text == parsed.end() || !text->is_string()) {
    out.error = "\"text\" must be a text";
    return out;
  }
  out.request.text = text->get<std::string>();
  for (const char* name : {"route", "subject"}) {
    const auto field = parsed.find(name);
    // For these two optional fields null means the same as absent, whereas a null "text" was
    // refused above.
    if (field == parsed.end() || field->is_null()) continue;
    if (!field->is_string()) {
      out.error = "\"" + std::string(name) + "\" must be a text";
      return out;
    }
    (std::string(name) == "route" ? out.request.route : out.request.subject) = field->get<std::string>();
  }
  return out;
}

std::string TakenAnswer(const std::vector<PageRecord>& pages) {
  json list = json::array();
  // The braces hold pairs that each begin with a string, which the JSON library turns into an
  // object, not a nested array.
  for (const PageRecord& page : pages) list.push_back({{"id", page.id}, {"to", page.to}, {"state", page.state}});
  return Dump(json{{"pages", list}});
}

std::string RecordAnswer(const PageRecord& page) {
  return Dump(json{{"id", page.id},
                   {"to", page.to},
                   {"route", page.route},
                   {"state", page.state},
                   {"words", page.words},
                   {"tries", page.tries},
                   {"updated", Rfc3339(page.updated)}});
}

std::string ErrorAnswer(std::string_view error) { return Dump(json{{"error", std::string(error)}}); }

}  // namespace velqo::gateway
