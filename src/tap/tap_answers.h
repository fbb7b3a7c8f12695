// What the far end of a modem line says, read as it arrives: the modem's
// result words and the paging terminal's prompt, response lines and answers.
// Pure text; nothing here talks to the line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqo {

struct TapAnswer {
  enum Kind {
    kLine,        // a line of text: a response line ("211 Page(s) Sent Successfully") or a modem's word
    kIdPrompt,    // "ID=": the terminal waits for the logon
    kAck,         // ACK: accepted
    kNak,         // NAK: send it again
    kAbandon,     // RS: this page is abandoned
    kDisconnect,  // ESC EOT: the terminal ends the call
    kGoAhead,     // ESC "[p": the terminal takes pages
  };
  Kind kind = kLine;
  std::string text;  // the line, for kLine

  bool operator==(const TapAnswer&) const = default;
};

// The longest line kept whole; a longer one is handed over in pieces.
inline constexpr std::size_t kTapLongestLine = 256;

// Reads the bytes in whatever pieces they come and hands over each answer
// once it is complete. Every byte is taken as 7-bit (a parity bit is
// dropped). CR and LF end lines; empty lines are skipped; other control
// characters inside text are dropped. ACK, NAK and RS count wherever they
// stand, ending the line before them. ESC EOT and ESC "[p" are answers; an
// ESC followed by anything else is dropped. "ID=" at the end of the text
// seen so far is the prompt, unless that text is a response line.
class TapAnswerParser {
 public:
  void Feed(std::string_view bytes, std::vector<TapAnswer>* answers);

 private:
  enum class State { kText, kEscape, kEscapeBracket };

  void Take(char c, std::vector<TapAnswer>* answers);
  void EndLine(std::vector<TapAnswer>* answers);

  State state_ = State::kText;
  std::string line_;
};

// The number of a response line: three digits at its start, then its end or
// a blank.
std::optional<int> ResponseCode(std::string_view line);

enum class ModemWord { kOther, kOk, kConnect, kRing, kNoCarrier, kError, kNoDialtone, kBusy, kNoAnswer };

// The Hayes result word a line is ("CONNECT" with anything after a blank or
// a slash, "NO DIALTONE" also written "NO DIAL TONE"); kOther for any other
// line, a command echoed back included.
ModemWord ClassifyModemLine(std::string_view line);

}  // namespace velqo
