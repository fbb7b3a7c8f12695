// Placeholder: the twelve tables are generated into this file.
#include "common/code_page.h"

namespace velqo {
namespace {

struct Identity {
  uint8_t bytes[256];
  Identity() {
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  }
};

}  // namespace

const uint8_t* CodePageTable(TCodePage source, TCodePage target) {
  static const Identity identity;
  return source == target ? nullptr : identity.bytes;
}

}  // namespace velqo
