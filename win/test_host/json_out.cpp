/*
 * Builds JSON text by appending strings: the typed adders turn a value into a finished token, and
 * Add joins it to its key. Add and Array insert values unescaped, so a nested object or array goes
 * in as its own output. Duplicate keys are all kept.
 */
#include "json_out.h"

#include <cstdio>

namespace velqo::win_host {

std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// The null check comes first because std::string can't be built from a null pointer.
std::string Quote(const char* text) { return text == nullptr ? "null" : Quote(std::string(text)); }

JsonObject& JsonObject::Add(const char* key, const std::string& value) {
  if (!body_.empty()) body_ += ",";
  body_ += Quote(key) + ":" + value;
  return *this;
}

JsonObject& JsonObject::Text(const char* key, const char* text) { return Add(key, Quote(text)); }
JsonObject& JsonObject::Text(const char* key, const std::string& text) { return Add(key, Quote(text)); }
JsonObject& JsonObject::Number(const char* key, int64_t value) { return Add(key, std::to_string(value)); }
JsonObject& JsonObject::Bool(const char* key, bool value) { return Add(key, value ? "true" : "false"); }

std::string Array(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // No comma before the first element, so an empty vector gives [].
    if (i > 0) out += ",";
    out += elements[i];
  }
  return out + "]";
}

}  // namespace velqo::win_host
