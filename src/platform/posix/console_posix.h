// Console input from a terminal file descriptor.
#pragma once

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
  // Reads whatever the terminal holds without blocking; false when the
  // descriptor is not a terminal or cannot be read.
  bool Fill();

  int fd_;
  KeyDecoder decoder_;
};

}  // namespace velqo::platform::posix
