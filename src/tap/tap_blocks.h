// What a paging terminal is sent: the logon and the blocks of each page, with
// their checksums. Pure text; nothing here talks to the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velqo {

// The characters that frame a block.
inline constexpr char kStx = '\x02';  // opens every block
inline constexpr char kEtx = '\x03';  // ends the last block of a page
inline constexpr char kEot = '\x04';  // ends the transmission (sent as EOT CR)
inline constexpr char kEsc = '\x1B';
inline constexpr char kEtb = '\x17';  // ends a block that stops between two fields of a page that goes on
inline constexpr char kUs = '\x1F';   // ends a block that stops inside a field
inline constexpr char kSub = '\x1A';  // introduces a control character inside a field

// The longest block, STX to its final CR, and the shortest limit that
// BuildPageBlocks takes (room for a control character written in two).
inline constexpr std::size_t kTapBlockLimit = 256;
inline constexpr std::size_t kTapShortestBlockLimit = 16;

// The three checksum characters of a block from its STX through its closing
// ETX, ETB or US: the low 12 bits of the sum of the 7-bit values, in three
// groups of 4 bits, most significant first, each plus 0x30.
std::string TapChecksum(std::string_view framed);

// A field's text with every character below 0x20 sent as SUB and the
// character plus 0x40. The text must be 7-bit already.
std::string EscapeField(std::string_view seven_bit);

// The logon: ESC, "PG1", the password and CR.
std::string TapLogon(std::string_view password);

// A password a terminal takes: at most 6 printable characters, no blank.
bool ValidTapPassword(std::string_view password);

// The end of the transmission: EOT CR.
std::string TapEndOfTransmission();

struct PageBlocks {
  std::vector<std::string> blocks;  // each STX ... checksum CR, at most the limit long
  int transliterated = 0;           // as SevenBitText counts them, over both fields
  int replaced = 0;
};

// The blocks of one page: field 1 the pager id, field 2 the message, both
// CP866 texts made 7-bit (ToSevenBit) and escaped. Each field ends with CR; a
// block is filled as far as the limit allows, and a field that does not fit
// goes on in the next block, the block ending with US; a block that is full
// just after a field while the page goes on ends with ETB; the last ends with
// ETX. A control character's two bytes are never parted, and a field cut in
// two leaves at least one of its characters for the next block. `limit` is
// kept between kTapShortestBlockLimit and kTapBlockLimit.
PageBlocks BuildPageBlocks(std::string_view pager_id, std::string_view message,
                           std::size_t limit = kTapBlockLimit);

}  // namespace velqo
