/*
 * Turns received bytes into answers one at a time and reads the meaning of finished lines. Feed
 * passes each byte to Take, whose escape state and partial line last between calls, so an answer
 * split over two reads still comes out whole. ResponseCode and ClassifyModemLine keep no state;
 * Take uses the first to tell a prompt from a response line.
 */
#include "tap/tap_answers.h"

namespace velqo {
namespace {

constexpr char kAckByte = '\x06';
constexpr char kNakByte = '\x15';
constexpr char kRsByte = '\x1E';
constexpr char kEscByte = '\x1B';
constexpr char kEotByte = '\x04';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction would wrap for a shorter text.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

void TapAnswerParser::Feed(std::string_view bytes, std::vector<TapAnswer>* answers) {
  for (const char byte : bytes) Take(static_cast<char>(byte & 0x7F), answers);
}

void TapAnswerParser::EndLine(std::vector<TapAnswer>* answers) {
  if (line_.empty()) return;
  answers->push_back({TapAnswer::kLine, line_});
  line_.clear();
}

void TapAnswerParser::Take(char c, std::vector<TapAnswer>* answers) {
  if (state_ == State::kEscape) {
    state_ = State::kText;
    if (c == kEotByte) {
      answers->push_back({TapAnswer::kDisconnect, {}});
      return;
    }
    if (c == '[') {
      state_ = State::kEscapeBracket;
      return;
    }
    // Any other byte after ESC is read as text again, below.
  } else if (state_ == State::kEscapeBracket) {
    // The "[" is already consumed, so after ESC "[A" only the "A" goes on as text.
    state_ = State::kText;
    if (c == 'p') {
      answers->push_back({TapAnswer::kGoAhead, {}});
      return;
    }
  }
  switch (c) {
    case '\r':
    case '\n':
      EndLine(answers);
      return;
    case kAckByte:
    case kNakByte:
    case kRsByte:
      // The pending line goes out first, so a response line precedes its ACK, NAK or RS in the
      // list.
      EndLine(answers);
      answers->push_back({c == kAckByte ? TapAnswer::kAck : c == kNakByte ? TapAnswer::kNak : TapAnswer::kAbandon, {}});
      return;
    case kEscByte:
      EndLine(answers);
      state_ = State::kEscape;
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) return;
  line_.push_back(c);
  // "Pager ID=" is a prompt and its text is dropped, while "507 ID=" stays in the line until it
  // ends.
  if (EndsWith(line_, "ID=") && !ResponseCode(line_)) {
    line_.clear();
    answers->push_back({TapAnswer::kIdPrompt, {}});
    return;
  }
  // 600 characters and a CR come out as 256, 256 and 88.
  if (line_.size() >= kTapLongestLine) EndLine(answers);
}

std::optional<int> ResponseCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return std::nullopt;
  if (line.size() > 3 && line[3] != ' ') return std::nullopt;
  // "211" gives 200 + 10 + 1.
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

ModemWord ClassifyModemLine(std::string_view line) {
  line = TrimmedRight(line);
  if (line == "OK") return ModemWord::kOk;
  // The blank or slash is required, so "CONNECTED" is kOther.
  if (line == "CONNECT" || line.starts_with("CONNECT ") || line.starts_with("CONNECT/")) return ModemWord::kConnect;
  if (line == "RING") return ModemWord::kRing;
  if (line == "NO CARRIER") return ModemWord::kNoCarrier;
  if (line == "ERROR") return ModemWord::kError;
  if (line == "NO DIALTONE" || line == "NO DIAL TONE") return ModemWord::kNoDialtone;
  if (line == "BUSY") return ModemWord::kBusy;
  if (line == "NO ANSWER") return ModemWord::kNoAnswer;
  return ModemWord::kOther;
}

}  // namespace velqo
