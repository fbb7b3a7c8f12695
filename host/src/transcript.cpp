/*
 * Builds JSON text by hand and writes it to a file or to standard output, one object a line. The
 * Json functions return finished JSON values, which callers combine and hand to Transcript::Write;
 * it quotes the keys but puts the values in as they are. Without an open file, Write does nothing.
 */
#include "transcript.h"

#include <cstring>

#include "cp866_text.h"
#include "dialog_model.h"

namespace velqo::host {
namespace {

const char* TypeName(int32_t type) {
  switch (type) {
    case DI_TEXT: return "text";
    case DI_SINGLEBOX: return "singlebox";
    case DI_DOUBLEBOX: return "doublebox";
    case DI_EDIT: return "edit";
    case DI_PSWEDIT: return "password";
    case DI_BUTTON: return "button";
    case DI_CHECKBOX: return "checkbox";
    case DI_RADIOBUTTON: return "radio";
    // An unnamed type gives null, and JsonItem then writes its number instead.
    default: return nullptr;
  }
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars they
  // would fall below 0x20 and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonNumber(long long value) { return std::to_string(value); }
std::string JsonBool(bool value) { return value ? "true" : "false"; }

std::string JsonCp866(const char* text) {
  if (text == nullptr) return "null";
  return JsonString(Cp866ToUtf8(text));
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
  return out + "]";
}

std::string JsonItem(const DialogItem& item) {
  const char* type = TypeName(item.Type);
  std::string out = "{\"type\":" + (type ? JsonString(type) : JsonNumber(item.Type));
  out += ",\"x1\":" + JsonNumber(item.X1) + ",\"y1\":" + JsonNumber(item.Y1) + ",\"x2\":" + JsonNumber(item.X2) +
         ",\"y2\":" + JsonNumber(item.Y2);
  // Focus and flags are written when they are not zero, so a reader must take a missing member as
  // 0.
  if (item.Focus != 0) out += ",\"focus\":" + JsonNumber(item.Focus);
  if (item.Flags != 0) out += ",\"flags\":" + JsonNumber(item.Flags);
  if (item.Type == DI_CHECKBOX || item.Type == DI_RADIOBUTTON) out += ",\"selected\":" + JsonNumber(item.Selected);
  const std::string history = HistoryName(item);
  if (!history.empty()) out += ",\"history\":" + JsonString(history);
  const std::string data = ItemData(item);
  // The mask is made from the CP866 bytes, one star for each; after conversion a character could
  // count as several.
  out += ",\"data\":" + JsonString(item.Type == DI_PSWEDIT ? std::string(data.size(), '*') : Cp866ToUtf8(data));
  return out + "}";
}

Transcript::~Transcript() { Close(); }

bool Transcript::Open(const std::string& path) {
  // Ends an earlier transcript first, so its file is not left open.
  Close();
  file_ = path == "-" ? stdout : std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void Transcript::Write(const std::vector<std::pair<std::string, std::string>>& members) {
  if (file_ == nullptr) return;
  std::string line = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    line += (i ? "," : "") + JsonString(members[i].first) + ":" + members[i].second;
  }
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  // Flushing after every line also keeps the order right when standard output is shared with other
  // writers.
  std::fflush(file_);
}

void Transcript::Close() {
  // Standard output belongs to the process, so it is let go without being closed.
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace velqo::host
