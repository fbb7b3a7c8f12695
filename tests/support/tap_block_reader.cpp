/*
 * Decodes the terminal's side of the block protocol in two steps. ReadBlock tests one raw block in
 * a fixed order (length, framing, 7-bit bytes, closing character, checksum, contents), stops at
 * the first failure and names it in the result. PageFields takes the decoded bodies of one page
 * and rebuilds the fields across block borders. It does not look at ok, so callers pass it blocks
 * that ReadBlock has accepted.
 */
#include "support/tap_block_reader.h"

namespace velqo::testing {

ReceivedBlock ReadBlock(std::string_view block) {
  ReceivedBlock received;
  auto fail = [&](std::string why) {
    received.problem = std::move(why);
    return received;
  };
  if (block.size() > 256) return fail("longer than 256 characters: " + std::to_string(block.size()));
  if (block.size() < 6 || block.front() != '\x02' || block.back() != '\r') return fail("not framed by STX and CR");
  for (const char c : block) {
    if (static_cast<unsigned char>(c) > 0x7F) return fail("a byte above 0x7F");
  }
  // The four bytes cut off are three checksum characters and CR. The minimum length of 6 leaves
  // STX and the closing character, so an empty body is valid.
  const std::string_view framed = block.substr(0, block.size() - 4);  // STX .. closing character
  received.end = framed.back();
  if (received.end != '\x03' && received.end != '\x17' && received.end != '\x1f') return fail("no ETX, ETB or US");
  // The low 12 bits of the sum, four bits per character, each added to '0', so 10 to 15 come out
  // as ':' to '?'. STX, 'A' and ETB make 2 + 65 + 23 = 90 = 0x5A, sent as "05:".
  unsigned sum = 0;
  for (const char c : framed) sum += static_cast<unsigned char>(c);
  const char expected[3] = {static_cast<char>('0' + ((sum >> 8) & 0xF)), static_cast<char>('0' + ((sum >> 4) & 0xF)),
                            static_cast<char>('0' + (sum & 0xF))};
  if (block.substr(block.size() - 4, 3) != std::string_view(expected, 3)) return fail("wrong checksum");
  received.body = std::string(framed.substr(1, framed.size() - 2));
  for (const char c : received.body) {
    if (c == '\x02' || c == '\x03' || c == '\x17' || c == '\x1f') return fail("a framing character inside the block");
  }
  if (!received.body.empty() && received.body.back() == '\x1a') return fail("a SUB parted from its character");
  // Inside a field a character below 0x20 comes as SUB and the character plus 0x40.
  for (std::size_t i = 0; i < received.body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(received.body[i]);
    if (c == '\x1a') {
      // Steps over the second half of the pair; the check above ensures there is one.
      ++i;
    } else if (c < 0x20 && c != '\r') {
      return fail("a raw control character in a field");
    }
  }
  received.ok = true;
  return received;
}

std::vector<std::string> PageFields(const std::vector<ReceivedBlock>& blocks) {
  std::vector<std::string> fields;
  std::string field;
  for (const ReceivedBlock& block : blocks) {
    const std::string& body = block.body;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\r') {
        fields.push_back(field);
        field.clear();
      } else if (body[i] == '\x1a' && i + 1 < body.size()) {
        // SUB and 'J' give 0x4A - 0x40 = 0x0A, a line feed kept as text.
        field.push_back(static_cast<char>(body[++i] - 0x40));
      } else {
        field.push_back(body[i]);
      }
    }
    // A block ending with US leaves its last field open for the next block.
  }
  if (!field.empty()) fields.push_back(field);  // a page cut short
  return fields;
}

}  // namespace velqo::testing
