// Comma lists of pager ids and the numbered parts of a long message.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace velqo {

using Delimiters = std::bitset<256>;

// The set that every list of pager ids is split with: the comma alone.
Delimiters CommaSet();

// The number of items; runs of delimiters only separate items.
int ListCount(std::string_view text, const Delimiters& delimiters);
// The n-th item (from 1) as it stands, blanks included; empty when there is none.
std::string ListItem(int n, std::string_view text, const Delimiters& delimiters);

// Parts of `cut` characters (cut >= 1), the last one possibly shorter.
int PartCount(std::string_view text, int cut);
// The j-th part (1..PartCount) from the start.
std::string PartAt(std::string_view text, int j, int cut);
// The j-th part (1..PartCount) from the end.
std::string PartFromEnd(std::string_view text, int j, int cut);

// "j/n " and the j-th part in sending order: from the end when `reverse`.
std::string NumberedPart(std::string_view text, int j, int cut, bool reverse);

}  // namespace velqo
