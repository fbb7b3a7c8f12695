// Texts made fit for a 7-bit line: a paging terminal takes no byte above 0x7F.
#pragma once

#include <string>
#include <string_view>

namespace velqo {

struct SevenBitText {
  std::string text;       // every byte below 0x80
  int transliterated = 0;  // Cyrillic letters (and the other characters below) written in Latin
  int replaced = 0;        // characters with no 7-bit form, each sent as "?"
};

// A CP866 text in 7 bits. Bytes below 0x80 stay as they are. The Cyrillic
// letters of CP866 become Latin by this table (capitals alike, see below):
//
//   а a   б b   в v   г g   д d   е e   ё yo  ж zh  з z   и i   й y
//   к k   л l   м m   н n   о o   п p   р r   с s   т t   у u   ф f
//   х kh  ц ts  ч ch  ш sh  щ shch  ъ (dropped)  ы y  ь '  э e  ю yu  я ya
//   є ye  ї yi  ў u
//
// A capital whose Latin form has several letters is written with a capital
// first ("Zh"), or in capitals throughout ("ZH") when it stands beside
// another capital letter, as in a word written in capitals. The no-break
// space (0xFF) becomes a blank and "№" (0xFC) "No". Every other byte above
// 0x7F (box drawing, "°", "√", "■" ...) has no 7-bit form and becomes "?".
SevenBitText ToSevenBit(std::string_view cp866);

}  // namespace velqo
