// The terminal host's transcript over texts and dialog items of any bytes:
// every line it writes is UTF-8 and one JSON object (read here by a strict
// reader), a text comes back from its JSON exactly (a byte that is no UTF-8
// from its \udcNN), an item's text is its field's up to the first zero byte
// (stars for a password), and the file is private to the user.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cp866_text.h"
#include "dialog_model.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "text/utf8.h"
#include "transcript.h"

namespace {

using namespace velqo::host;
using velqo::AppendUtf8;
using velqo::IsValidUtf8;
using velqo::NextCodePoint;

// A JSON value as far as the checks need it: strings with their bytes,
// objects with their members; numbers, literals and arrays are only checked
// for their form.
struct Json {
  enum Kind { kString, kObject, kOther } kind = kOther;
  std::string text;
  std::map<std::string, Json> members;
  std::vector<Json> elements;
};

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  // The whole text as one value; false when it is no JSON.
  bool ReadAll(Json* value) {
    if (!Value(value, 0)) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Eat(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Hex4(unsigned* code) {
    if (text_.size() - at_ < 4) return false;
    *code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      *code = *code * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }
  bool String(std::string* out) {
    if (!Eat('"')) return false;
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        const std::size_t from = at_;
        if (!NextCodePoint(text_, &at_)) return false;
        out->append(text_, from, at_ - from);
        continue;
      }
      if (++at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(&code)) return false;
          if (code >= 0xDC80 && code <= 0xDCFF) {
            *out += static_cast<char>(code - 0xDC00);  // a byte that is no UTF-8
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            return false;  // the transcript writes no surrogate pairs
          } else {
            AppendUtf8(out, code);
          }
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Number() {
    const std::size_t from = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return false;
    return at_ > from;
  }
  bool Value(Json* value, int depth) {
    if (depth > 8) return false;
    Space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') {
      value->kind = Json::kString;
      return String(&value->text);
    }
    if (c == '{') {
      ++at_;
      value->kind = Json::kObject;
      if (Eat('}')) return true;
      do {
        std::string key;
        Json member;
        if (!String(&key) || !Eat(':') || !Value(&member, depth + 1)) return false;
        if (!value->members.emplace(key, member).second) return false;  // a key twice
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++at_;
      if (Eat(']')) return true;
      do {
        value->elements.emplace_back();
        if (!Value(&value->elements.back(), depth + 1)) return false;
      } while (Eat(','));
      return Eat(']');
    }
    for (const char* word : {"true", "false", "null"}) {
      if (text_.compare(at_, std::strlen(word), word) == 0) {
        at_ += std::strlen(word);
        return true;
      }
    }
    return Number();
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

std::string ReadBack(const std::string& path) {
  std::string all;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) all.append(buffer, n);
    std::fclose(in);
  }
  return all;
}

constexpr int32_t kTypes[] = {DI_TEXT, DI_SINGLEBOX, DI_DOUBLEBOX, DI_EDIT,       DI_PSWEDIT,
                              DI_BUTTON, DI_CHECKBOX, DI_RADIOBUTTON, 1, 6, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string key = "text " + input.ConsumeRandomLengthString(64);  // never one of the other keys
  const std::string text = input.ConsumeRandomLengthString(1024);
  std::string history = input.ConsumeRandomLengthString(300);
  DialogItem item{};
  item.Type = input.PickValueInArray(kTypes);
  item.X1 = input.ConsumeIntegral<int32_t>();
  item.Flags = input.ConsumeBool() ? DIF_HISTORY : 0;
  item.History = history.c_str();
  item.Focus = input.ConsumeIntegralInRange(-1, 1);
  const std::string field = input.ConsumeBytesAsString(sizeof item.Data);  // perhaps with no zero byte at all
  std::memcpy(item.Data, field.data(), field.size());

  const std::string path = ScratchFolder() + "/run.jsonl";
  ::unlink(path.c_str());
  std::string error;
  {
    Transcript transcript;
    FUZZ_CHECK(transcript.Open(path, &error));
    transcript.Write({{key, JsonString(text)}, {"cp866", JsonCp866(text.c_str())}, {"item", JsonItem(item)}});
    transcript.Write({{"entry", JsonString("returned")}});
  }
  struct stat info{};
  FUZZ_CHECK(::stat(path.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600);

  const std::string written = ReadBack(path);
  FUZZ_CHECK(IsValidUtf8(written));
  std::vector<Json> lines;
  for (std::size_t from = 0; from < written.size();) {
    const std::size_t end = written.find('\n', from);
    FUZZ_CHECK(end != std::string::npos);
    Json line;
    FUZZ_CHECK(Reader(written.substr(from, end - from)).ReadAll(&line));
    FUZZ_CHECK(line.kind == Json::kObject);
    lines.push_back(line);
    from = end + 1;
  }
  FUZZ_CHECK(lines.size() == 2);
  const Json& first = lines[0];
  FUZZ_CHECK(first.members.at(key).text == text);
  FUZZ_CHECK(first.members.at("cp866").text == Cp866ToUtf8(text.substr(0, text.find('\0'))));
  const Json& shown = first.members.at("item");
  const std::string item_text = ItemData(item);
  FUZZ_CHECK(shown.members.at("data").text ==
             (item.Type == DI_PSWEDIT ? std::string(item_text.size(), '*') : Cp866ToUtf8(item_text)));
  if (!HistoryName(item).empty()) FUZZ_CHECK(shown.members.at("history").text == HistoryName(item));
  return 0;
}
