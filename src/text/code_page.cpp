/*
 * Replaces each byte of a text through a table picked by source and target. SetText fills the one
 * buffer that Convert rewrites in place and GetText copies out, so every further Convert
 * translates bytes that are converted already.
 */
#include "text/code_page.h"

#include <cstring>

#include "text/code_page_tables.h"

namespace velqo {

const uint8_t* CodePageTable(TCodePage source, TCodePage target) {
  // A value outside the enumeration has no table, like an equal pair.
  if (source < 0 || source >= kCodePageCount || target < 0 || target >= kCodePageCount) return nullptr;
  return kCodePageTables[source][target];
}

void TCyrCoder::SetText(const std::string& text) {
  buffer_.assign(text.size() + 1, '\0');
  std::memcpy(buffer_.data(), text.data(), text.size());
  if (AutoConvert) Convert();
}

void TCyrCoder::Convert() {
  // Before SetText this returns without looking at the settings, so even equal code pages throw
  // nothing.
  if (buffer_.empty()) return;
  const uint8_t* table = GetTable();
  if (table == nullptr) throw CodePageError("Found error in codepage settings");
  for (char& byte : buffer_) byte = static_cast<char>(table[static_cast<unsigned char>(byte)]);
}

std::string TCyrCoder::GetText() const {
  if (buffer_.empty()) return {};
  // The length bound is needed because Convert sends the closing zero byte through the table too.
  return std::string(buffer_.data(), strnlen(buffer_.data(), buffer_.size()));
}

std::string ConvertCodePage(const std::string& text, TCodePage target) {
  TCyrCoder coder;
  coder.Source = CP866;
  coder.Target = target;
  coder.SetText(text);
  // AutoConvert is off in a new coder, so this is the only conversion; a CP866 target throws here,
  // even for an empty text.
  coder.Convert();
  return coder.GetText();
}

}  // namespace velqo
