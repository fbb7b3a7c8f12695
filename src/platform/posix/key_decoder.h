// Turns the bytes that a terminal sends into key-down events.
//
// A lone ESC byte is the Esc key, and so is Esc held with Shift, Ctrl or Alt
// in the forms terminals send it when they tell modifiers apart (ESC [ 27 ;
// m ; 27 ~, and ESC [ 27 u or ESC [ 27 ; m u): the modifiers are not looked
// at. An ESC that begins another escape sequence (an arrow or function key:
// ESC [ ... final, ESC O x) or an Alt chord (ESC and one more byte) is one
// event of another key. An ESC at the very end of the bytes may still be the
// start of a sequence whose rest is on its way, so it is held back until the
// caller says no more bytes are coming.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/console_input.h"

namespace velqo::platform::posix {

class KeyDecoder {
 public:
  // Adds bytes read from the terminal.
  void Feed(std::string_view bytes);
  // Decodes what can be decoded. With `final` set, bytes held back as a
  // possible sequence start are decoded as they stand.
  void Decode(bool final);
  // True when undecoded bytes are held back.
  bool HasPending() const { return !pending_.empty(); }

  std::deque<InputRecord>& events() { return events_; }
  // For each event, how many of the bytes fed so far it and the events
  // before it were made of.
  const std::deque<std::size_t>& ends() const { return ends_; }

  // The virtual key code of a key that arrives as other bytes than ESC.
  static constexpr uint16_t kOtherKey = 0xFF;

 private:
  // Length of the sequence that starts at pending_[0] (an ESC), or 0 when it
  // is not complete yet.
  std::size_t SequenceLength() const;

  // An event of the key that the `length` bytes at the start of pending_ stand for.
  void Add(uint16_t virtual_key, std::size_t length);

  std::string pending_;
  std::size_t decoded_ = 0;  // bytes fed and decoded, no longer in pending_
  std::deque<InputRecord> events_;
  std::deque<std::size_t> ends_;
};

}  // namespace velqo::platform::posix
