/*
 * Turns an alert notification into page text by filling a template. Pieces splits the template and
 * hands each part to a callback; TemplateProblem uses it to check the names, AlertPageText to put
 * in the values. AlertPageText does not look at Pieces' result, so a template should pass
 * TemplateProblem first.
 */
#include "alert_text.h"

#include <nlohmann/json.hpp>

namespace velqo::gateway {
namespace {

using nlohmann::json;

const char* const kMaps[] = {"groupLabels.", "commonLabels.", "commonAnnotations."};

// Calls `take` for each piece of the template: text between placeholders
// (placeholder false) and the names inside {{ }} (placeholder true). False
// when a {{ is never closed.
template <typename Take>
bool Pieces(std::string_view text, Take take) {
  // "Up {{ status }}!" gives "Up " as text, "status" as a placeholder and "!" as text.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("{{", at);
    if (open == std::string_view::npos) {
      take(text.substr(at), false);
      break;
    }
    take(text.substr(at, open - at), false);
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return false;
    std::string_view name = text.substr(open + 2, close - open - 2);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    take(name, true);
    at = close + 2;
  }
  return true;
}

bool KnownPlaceholder(std::string_view name) {
  if (name == "status" || name == "alerts.firing" || name == "alerts.resolved") return true;
  for (const char* map : kMaps) {
    const std::string_view prefix(map);
    // The name must be longer than the prefix: "groupLabels." alone names no label.
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::string Value(const json& body, std::string_view name) {
  if (name == "status") return body.value("status", "");
  if (name == "alerts.firing" || name == "alerts.resolved") {
    // Drops the 7 characters of "alerts.", which leaves "firing" or "resolved", the status to
    // count.
    const std::string want(name.substr(7));
    int count = 0;
    for (const json& alert : body["alerts"]) {
      if (alert.is_object() && alert.value("status", "") == want) ++count;
    }
    return std::to_string(count);
  }
  // Only the first dot splits, so "groupLabels.a.b" asks groupLabels for the label "a.b".
  const std::size_t dot = name.find('.');
  const json& map = body[std::string(name.substr(0, dot))];
  if (!map.is_object()) return {};
  const auto found = map.find(std::string(name.substr(dot + 1)));
  return found != map.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The first `most` characters of UTF-8 text, never half of one.
std::string FirstCharacters(const std::string& text, std::size_t most) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. With `most` 2, "aéb" is
    // cut before the "b", at byte 3, and keeps both bytes of "é".
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && characters++ == most) return text.substr(0, at);
  }
  return text;
}

}  // namespace

std::optional<std::string> TemplateProblem(std::string_view text) {
  std::optional<std::string> problem;
  const bool closed = Pieces(text, [&](std::string_view piece, bool placeholder) {
    // Only the first unknown name is kept, and an unclosed {{ is reported before it.
    if (placeholder && !problem && !KnownPlaceholder(piece)) {
      problem = "{{" + std::string(piece) +
                "}} is no placeholder (status, groupLabels.NAME, commonLabels.NAME, commonAnnotations.NAME, "
                "alerts.firing, alerts.resolved)";
    }
  });
  if (!closed) return "a {{ is not closed by }}";
  return problem;
}

AlertText AlertPageText(std::string_view body_text, std::string_view template_text, std::size_t most) {
  AlertText out;
  // With false as the last argument, bad JSON gives a discarded value instead of an exception.
  const json body = json::parse(body_text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    out.error = "the body is no JSON object";
    return out;
  }
  if (body.value("version", "") != "4") {
    out.error = "the body is no notification of version 4";
    return out;
  }
  // Value indexes "alerts" in a const object, which nlohmann allows only for a key that exists, so
  // this check must come first.
  if (!body.contains("alerts") || !body["alerts"].is_array() || !body.contains("status") ||
      !body["status"].is_string()) {
    out.error = "the notification has no status or no alerts";
    return out;
  }
  std::string text;
  Pieces(template_text, [&](std::string_view piece, bool placeholder) {
    text += placeholder ? Value(body, piece) : std::string(piece);
  });
  out.text = FirstCharacters(text, most);
  return out;
}

}  // namespace velqo::gateway
