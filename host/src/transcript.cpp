/*
 * Builds JSON text by hand and writes it as one object a line to a file or the standard output.
 * The Json helpers return finished JSON values, and Write quotes only the keys, so a caller must
 * turn each value into JSON first. Write does nothing until Open has succeeded. Close, which Open
 * and the destructor call too, brings the object back to that idle state.
 */
#include "transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cp866_text.h"
#include "dialog_model.h"
#include "text/utf8.h"

namespace velqo::host {
namespace {

// Null for a type not listed here; JsonItem then writes the bare number instead.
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
    default: return nullptr;
  }
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  auto escape = [&](unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    out += escaped;
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const std::optional<char32_t> point = NextCodePoint(text, &at);
    if (!point) {
      // A byte that is no UTF-8 (a file name's, say) as U+DC80 to U+DCFF,
      // from which Python's "surrogateescape" gives the byte back.
      escape(0xDC00 + static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    switch (*point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (*point < 0x20 || (*point >= 0x7F && *point <= 0x9F)) {
          escape(*point);
        } else {
          out.append(text, from, at - from);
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

// The values go in unquoted, so they must be JSON already: 1 and "a" give [1,"a"], and no values
// give [].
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
  if (item.Focus != 0) out += ",\"focus\":" + JsonNumber(item.Focus);
  if (item.Flags != 0) out += ",\"flags\":" + JsonNumber(item.Flags);
  if (item.Type == DI_CHECKBOX || item.Type == DI_RADIOBUTTON) out += ",\"selected\":" + JsonNumber(item.Selected);
  const std::string history = HistoryName(item);
  if (!history.empty()) out += ",\"history\":" + JsonString(history);
  const std::string data = ItemData(item);
  // The stars are counted on the CP866 bytes, one a character; counted after the change to UTF-8,
  // a Cyrillic letter would give two.
  out += ",\"data\":" + JsonString(item.Type == DI_PSWEDIT ? std::string(data.size(), '*') : Cp866ToUtf8(data));
  return out + "}";
}

Transcript::~Transcript() { Close(); }

// The old file is closed first, so a failed Open leaves the transcript inactive even if one was
// open before.
bool Transcript::Open(const std::string& path, std::string* error) {
  Close();
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  // Private to the user, as the history lists are, and never written through
  // a symbolic link that someone else may have planted.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return false;
  }
  // A file that was already there keeps the mode it had; a regular one is
  // made private as a new one is (a pipe or /dev/null is left as it is).
  struct stat status {};
  // A mode of 0644 has 044 left under the mask 077 and is changed, while 0600 leaves 0 and needs
  // no call. The message is built before the close, which may set errno itself.
  if (::fstat(fd, &status) != 0 ||
      (S_ISREG(status.st_mode) && (status.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
    *error = std::string("it cannot be made private: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // On success the stream owns the descriptor, and fclose closes both; on failure it is still ours
  // to close.
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  return true;
}

void Transcript::Write(const std::vector<std::pair<std::string, std::string>>& members) {
  if (file_ == nullptr) return;
  std::string line = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    line += (i ? "," : "") + JsonString(members[i].first) + ":" + members[i].second;
  }
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void Transcript::Close() {
  // The standard output belongs to the whole process and stays open. The null set next makes a
  // second Close harmless.
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace velqo::host
