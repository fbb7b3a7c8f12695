/*
 * Splits lists at a set of delimiter characters and cuts long texts into parts of a fixed length.
 * ListCount and ListItem walk the text in the same way, so the numbers 1 to ListCount are just
 * those for which ListItem finds an item; a change to one walk must be made in both.
 */
#include "text/lists.h"

#include <algorithm>

namespace velqo {
namespace {

// Where char is signed, a byte from 0x80 up would without the cast become a huge index, on which
// test() throws.
bool IsDelimiter(char c, const Delimiters& delimiters) { return delimiters.test(static_cast<unsigned char>(c)); }

}  // namespace

Delimiters CommaSet() {
  Delimiters set;
  set.set(',');
  return set;
}

int ListCount(std::string_view text, const Delimiters& delimiters) {
  int count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsDelimiter(text[at], delimiters)) ++at;
    // At the end of the text only delimiters were left, which make no item: "1001,,1002," counts
    // 2.
    if (at < text.size()) ++count;
    while (at < text.size() && !IsDelimiter(text[at], delimiters)) ++at;
  }
  return count;
}

std::string ListItem(int n, std::string_view text, const Delimiters& delimiters) {
  if (n < 1) return {};
  int count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsDelimiter(text[at], delimiters)) ++at;
    if (at == text.size()) break;
    const std::size_t start = at;
    while (at < text.size() && !IsDelimiter(text[at], delimiters)) ++at;
    if (++count == n) return std::string(text.substr(start, at - start));
  }
  return {};
}

int PartCount(std::string_view text, int cut) {
  if (cut < 1) return 0;
  const long long length = static_cast<long long>(text.size());
  // Rounds up: 401 characters cut at 200 give 600 / 200 = 3 parts, and an empty text gives 0.
  return static_cast<int>((length + cut - 1) / cut);
}

std::string PartAt(std::string_view text, int j, int cut) {
  if (cut < 1 || j < 1) return {};
  // Widened before the multiplication, whose product can exceed an int.
  const long long start = static_cast<long long>(j - 1) * cut;
  if (start >= static_cast<long long>(text.size())) return {};
  const long long count = std::min<long long>(cut, static_cast<long long>(text.size()) - start);
  return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

std::string PartFromEnd(std::string_view text, int j, int cut) {
  // The cuts stay where PartAt puts them and only the order turns: of 3 parts, j = 1 takes the
  // third, possibly short one. A j past the count becomes an index below 1 and gives an empty
  // part.
  return PartAt(text, PartCount(text, cut) - j + 1, cut);
}

std::string NumberedPart(std::string_view text, int j, int cut, bool reverse) {
  // The number is the place in the sending order, so in reverse "1/3 " stands before the end of
  // the text.
  std::string part = std::to_string(j) + "/" + std::to_string(PartCount(text, cut)) + " ";
  part += reverse ? PartFromEnd(text, j, cut) : PartAt(text, j, cut);
  return part;
}

}  // namespace velqo
