// The code page coder over every ordered pair of the four code pages, with
// AutoConvert on and off: one table lookup per byte, the length kept, the
// zero byte and ASCII untouched, and an equal pair refused with the text kept.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "text/code_page.h"

namespace {

using velqo::TCodePage;
using velqo::TCyrCoder;

// The text as GetText gives it: up to its first zero byte.
std::string UpToZero(const std::string& text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

std::string Mapped(const std::string& text, const uint8_t* table, int times) {
  std::string out = text;
  for (int n = 0; n < times; ++n) {
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  }
  return out;
}

void CheckPair(const std::string& text, TCodePage source, TCodePage target, bool auto_convert) {
  const uint8_t* table = velqo::CodePageTable(source, target);
  TCyrCoder coder;
  coder.AutoConvert = auto_convert;
  coder.Source = source;
  coder.Target = target;
  FUZZ_CHECK(coder.GetText().empty());
  coder.Convert();  // before any text: nothing happens
  FUZZ_CHECK(coder.GetText().empty());

  if (table == nullptr) {
    FUZZ_CHECK(source == target);
    bool refused = false;
    try {
      coder.SetText(text);  // with AutoConvert the refusal comes from here
      coder.Convert();
    } catch (const velqo::CodePageError& error) {
      refused = std::strcmp(error.what(), "Found error in codepage settings") == 0;
    }
    FUZZ_CHECK(refused);
    FUZZ_CHECK(coder.GetText() == UpToZero(text));
    return;
  }
  FUZZ_CHECK(source != target);
  FUZZ_CHECK(table[0] == 0);
  for (int b = 1; b < 0x80; ++b) FUZZ_CHECK(table[b] == b);
  for (int b = 0x80; b < 0x100; ++b) FUZZ_CHECK(table[b] != 0);

  coder.SetText(text);
  const std::string once = coder.GetText();
  FUZZ_CHECK(once == UpToZero(Mapped(text, table, auto_convert ? 1 : 0)));
  coder.Convert();
  const std::string converted = coder.GetText();
  // A conversion never changes the length of the text it is given.
  FUZZ_CHECK(converted.size() == UpToZero(text).size());
  FUZZ_CHECK(converted == UpToZero(Mapped(text, table, auto_convert ? 2 : 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int source = 0; source < velqo::kCodePageCount; ++source) {
    for (int target = 0; target < velqo::kCodePageCount; ++target) {
      for (bool auto_convert : {false, true}) {
        CheckPair(text, static_cast<TCodePage>(source), static_cast<TCodePage>(target), auto_convert);
      }
    }
  }
  // The one operation the forms call, from the console code page.
  for (TCodePage target : {velqo::CP1251, velqo::KOI8R, velqo::ISO8859}) {
    const std::string converted = velqo::ConvertCodePage(text, target);
    FUZZ_CHECK(converted == UpToZero(Mapped(text, velqo::CodePageTable(velqo::CP866, target), 1)));
  }
  // A number outside the enumeration has no table either.
  FUZZ_CHECK(velqo::CodePageTable(static_cast<TCodePage>(size % 7 + 4), velqo::CP866) == nullptr);
  return 0;
}
