#include "tap/tap_blocks.h"

#include <algorithm>

#include "tap/seven_bit.h"

namespace velqo {
namespace {

// STX, the closing character, three checksum characters and CR.
constexpr std::size_t kFrameBytes = 6;

std::string Framed(const std::string& body, char end) {
  std::string block;
  block.reserve(body.size() + kFrameBytes);
  block.push_back(kStx);
  block += body;
  block.push_back(end);
  block += TapChecksum(block);
  block.push_back('\r');
  return block;
}

// How many of the first `take` characters of `rest` can go without parting a
// control character from its SUB (a SUB always starts a pair, since a SUB in
// the text is itself escaped).
std::size_t WholeUnits(std::string_view rest, std::size_t take) {
  return take > 0 && rest[take - 1] == kSub ? take - 1 : take;
}

// Packs the escaped fields into blocks of at most `room` body characters.
std::vector<std::string> Pack(const std::vector<std::string>& fields, std::size_t room) {
  std::vector<std::string> blocks;
  std::string body;
  auto close = [&](char end) {
    blocks.push_back(Framed(body, end));
    body.clear();
  };
  for (std::size_t f = 0; f < fields.size(); ++f) {
    std::string_view rest = fields[f];
    for (;;) {
      if (body.size() + rest.size() + 1 <= room) {
        body += rest;
        body.push_back('\r');
        break;
      }
      // The rest does not fit with its CR: what fits goes, keeping one
      // character back when all of it would, so the next block holds more
      // than the CR alone.
      std::size_t take = std::min(room - body.size(), rest.size() - 1);
      take = WholeUnits(rest, take);
      if (take == 0) {
        close(kEtb);  // nothing of this field fits: the block ends before it
        continue;
      }
      body.append(rest.substr(0, take));
      rest.remove_prefix(take);
      close(kUs);
    }
    const bool more = f + 1 < fields.size();
    if (more && body.size() == room) close(kEtb);
  }
  close(kEtx);
  return blocks;
}

}  // namespace

std::string TapChecksum(std::string_view framed) {
  unsigned sum = 0;
  for (const char c : framed) sum += static_cast<unsigned char>(c) & 0x7Fu;
  sum &= 0xFFFu;
  return {static_cast<char>(0x30 + ((sum >> 8) & 0xF)), static_cast<char>(0x30 + ((sum >> 4) & 0xF)),
          static_cast<char>(0x30 + (sum & 0xF))};
}

std::string EscapeField(std::string_view seven_bit) {
  std::string escaped;
  escaped.reserve(seven_bit.size());
  for (const char c : seven_bit) {
    if (static_cast<unsigned char>(c) < 0x20) {
      escaped.push_back(kSub);
      escaped.push_back(static_cast<char>(c + 0x40));
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::string TapLogon(std::string_view password) {
  std::string logon = "\x1bPG1";
  logon += password;
  logon.push_back('\r');
  return logon;
}

bool ValidTapPassword(std::string_view password) {
  return password.size() <= 6 &&
         std::all_of(password.begin(), password.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string TapEndOfTransmission() { return {kEot, '\r'}; }

PageBlocks BuildPageBlocks(std::string_view pager_id, std::string_view message, std::size_t limit) {
  limit = std::clamp(limit, kTapShortestBlockLimit, kTapBlockLimit);
  PageBlocks page;
  std::vector<std::string> fields;
  for (const std::string_view field : {pager_id, message}) {
    const SevenBitText seven = ToSevenBit(field);
    page.transliterated += seven.transliterated;
    page.replaced += seven.replaced;
    fields.push_back(EscapeField(seven.text));
  }
  page.blocks = Pack(fields, limit - kFrameBytes);
  return page;
}

}  // namespace velqo
