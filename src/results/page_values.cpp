/*
 * Keeps a page's values as a list of named texts and searches it from the front. Put replaces a
 * value of the same name, so a name occurs once and the first match is the only one. Numbers and
 * flags are stored as decimal text and checked when read: GetFlag builds on GetNumber, and that on
 * Get.
 */
#include "results/page_values.h"

#include <algorithm>

namespace velqo {

void PageValues::Put(std::string name, std::string text, bool secret) {
  for (PageValue& value : values_) {
    if (value.name == name) {
      value.text = std::move(text);
      value.secret = secret;
      return;
    }
  }
  values_.push_back({std::move(name), std::move(text), secret});
}

void PageValues::PutNumber(std::string name, int64_t number) { Put(std::move(name), std::to_string(number)); }

std::optional<std::string> PageValues::Get(std::string_view name) const {
  for (const PageValue& value : values_) {
    if (value.name == name) return value.text;
  }
  return std::nullopt;
}

std::optional<int32_t> PageValues::GetNumber(std::string_view name) const {
  const std::optional<std::string> text = Get(name);
  // The longest 32-bit number, "-2147483648", has 11 characters. The limit also keeps the sum
  // below within 64 bits.
  if (!text || text->empty() || text->size() > 11) return std::nullopt;
  std::size_t at = (*text)[0] == '-' ? 1 : 0;
  if (at == text->size()) return std::nullopt;
  int64_t number = 0;
  for (; at < text->size(); ++at) {
    const char c = (*text)[at];
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if ((*text)[0] == '-') number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(number);
}

std::optional<bool> PageValues::GetFlag(std::string_view name) const {
  const std::optional<int32_t> number = GetNumber(name);
  if (!number || (*number != 0 && *number != 1)) return std::nullopt;
  return *number == 1;
}

bool PageValues::operator==(const PageValues& other) const {
  if (values_.size() != other.values_.size()) return false;
  // Order counts: the same values put in another order compare unequal.
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const PageValue& a = values_[i];
    const PageValue& b = other.values_[i];
    if (a.name != b.name || a.text != b.text || a.secret != b.secret) return false;
  }
  return true;
}

std::string ConversationKey(const PageValues& page, const std::vector<std::string_view>& own) {
  std::vector<const PageValue*> shared;
  for (const PageValue& value : page.all()) {
    if (std::find(own.begin(), own.end(), value.name) == own.end()) shared.push_back(&value);
  }
  // Sorting by name makes the key independent of the order of the Put calls.
  std::sort(shared.begin(), shared.end(), [](const PageValue* a, const PageValue* b) { return a->name < b->name; });
  std::string key;
  for (const PageValue* value : shared) {
    // The length keeps a text that holds "=" or a line end from passing for another value: "abc"
    // under the name "host" gives "host=3:abc".
    key += value->name + "=" + std::to_string(value->text.size()) + ":" + value->text + "\n";
  }
  return key;
}

}  // namespace velqo
