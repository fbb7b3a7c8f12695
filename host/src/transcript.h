// `--transcript FILE`: every call of the host's services as one JSON object
// a line, texts in UTF-8, flushed as it is written so that a run that ends
// early leaves its calls behind. The text of a masked password edit is
// written as one "*" a character. The file is made with mode 0600.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host_interface/host_records.h"

namespace velqo::host {

// `text` (UTF-8) as a JSON string literal. Controls (C0, DEL and C1) are
// escaped, and so is each byte that is not UTF-8, as \udcNN.
std::string JsonString(const std::string& text);
// One dialog item as a JSON object, its texts turned from CP866.
std::string JsonItem(const DialogItem& item);

class Transcript {
 public:
  Transcript() = default;
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // False, with `error` saying why, when the file cannot be created or is a
  // symbolic link. "-" is the standard output.
  bool Open(const std::string& path, std::string* error);
  bool active() const { return file_ != nullptr; }

  // Writes one line made of the given "key":value members.
  void Write(const std::vector<std::pair<std::string, std::string>>& members);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

// JSON values for the members.
std::string JsonNumber(long long value);
std::string JsonBool(bool value);
std::string JsonCp866(const char* text);  // null when `text` is null
std::string JsonArray(const std::vector<std::string>& values);

}  // namespace velqo::host
