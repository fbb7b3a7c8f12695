// Console input from a terminal file descriptor.
//
// A terminal has no way to look at its input without taking it, so every
// look takes what the terminal holds and gives back, as if typed again, all
// that is not to be removed: a check that finds no Esc leaves the input as it
// was, for the host to read, as a console's own peek does. Bytes go back with
// TIOCSTI, unechoed; where the system refuses that, they are kept here for
// the next look, and the host does not get them.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix/key_decoder.h"

namespace velqo::platform::posix {

class TerminalInput final : public ConsoleInput {
 public:
  explicit TerminalInput(int fd) : fd_(fd) {}
  bool Peek(InputRecord* records, uint32_t room, uint32_t* count) override;
  bool Read(InputRecord* records, uint32_t n, uint32_t* count) override;

  // How long an ESC at the end of the input waits for the rest of a sequence.
  static constexpr int kSequenceWaitMs = 25;

 private:
  // Takes every byte the terminal holds, after those kept from an earlier
  // look, and decodes them. False when the descriptor is not a terminal.
  bool TakeAll(std::string* bytes, KeyDecoder* decoder);
  // Puts `bytes` back at the front of what the terminal holds.
  void GiveBack(std::string_view bytes);

  int fd_;
  std::string kept_;  // taken and not given back, because the system would not have them
};

}  // namespace velqo::platform::posix
