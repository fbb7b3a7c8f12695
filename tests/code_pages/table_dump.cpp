// Prints the committed conversion tables, one line per pair that has one:
// the source and target names, then the 256 bytes in hex. Read by
// independent_tables_test.py, which derives the tables again on its own.
#include <cstdio>

#include "text/code_page.h"

int main() {
  using velqo::TCodePage;
  const struct {
    TCodePage page;
    const char* name;
  } pages[] = {{velqo::CP1251, "cp1251"}, {velqo::KOI8R, "koi8_r"}, {velqo::CP866, "cp866"},
               {velqo::ISO8859, "iso8859_5"}};
  for (const auto& source : pages) {
    for (const auto& target : pages) {
      const uint8_t* table = velqo::CodePageTable(source.page, target.page);
      if (table == nullptr) continue;
      std::printf("%s %s ", source.name, target.name);
      for (int b = 0; b < 256; ++b) std::printf("%02x", table[b]);
      std::printf("\n");
    }
  }
  return 0;
}
