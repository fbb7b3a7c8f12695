// A small writer of JSON lines for the test host's record of calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velqo::win_host {

// A JSON string of the bytes: printable ASCII as it stands, every other byte
// as \u00XX, so that a reader gets the bytes back through Latin-1.
std::string Quote(const char* text);
std::string Quote(const std::string& bytes);

class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::string& quoted_or_raw);
  JsonObject& Text(const char* key, const char* text);  // null gives null
  JsonObject& Text(const char* key, const std::string& text);
  JsonObject& Number(const char* key, int64_t value);
  JsonObject& Bool(const char* key, bool value);
  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

std::string Array(const std::vector<std::string>& elements);

}  // namespace velqo::win_host
