// The receiving side of the blocks a paging terminal is sent, written apart
// from the plugin's own code: it checks each block as a terminal would and
// puts the fields of a page back together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velqo::testing {

struct ReceivedBlock {
  bool ok = false;       // framed, 7-bit, within 256 characters, checksum right, no raw control character
  std::string problem;   // why not, when not ok
  std::string body;      // between STX and the closing character
  char end = 0;          // ETX, ETB or US
};

// One block as it came off the line, STX to its final CR.
ReceivedBlock ReadBlock(std::string_view block);

// The fields of one page from the bodies of its blocks in order: US joins a
// field to its continuation in the next block; SUB pairs are turned back.
std::vector<std::string> PageFields(const std::vector<ReceivedBlock>& blocks);

}  // namespace velqo::testing
