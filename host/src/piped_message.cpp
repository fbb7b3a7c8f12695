/*
 * Makes a one-line message in code page 866 out of whatever the standard input brings. Document()
 * reads the descriptor up to a limit of bytes and hands them to MessageFromInput, which settles
 * the end of the bytes, decodes them, turns line ends into blanks and cuts the result to length.
 * The document is kept, so a later call returns it without reading again. Input that cannot give a
 * message ends the run by a thrown RunEnd, while a cut or replaced letters only make a note.
 */
#include "piped_message.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp866_text.h"
#include "frontend.h"
#include "host_interface/host_records.h"

namespace velqo::host {
namespace {

constexpr int kBadInput = 2;

// How many bytes at the end of `bytes` begin a UTF-8 character that the cut
// left without all of its bytes.
std::size_t BrokenTail(std::string_view bytes) {
  // Three bytes back are enough, as a UTF-8 character has four at most. Bytes ending in E2 82 give
  // 2: 82 is passed over, and E2 wants three bytes where two are left. A whole C3 A9 gives 0.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

PipedText MessageFromInput(std::string_view bytes, bool more, std::size_t capacity) {
  // A cut end is not the input's end, so a line end there is kept and becomes a blank. Half a
  // character left in place would spoil the whole text as UTF-8.
  if (more) {
    bytes.remove_suffix(BrokenTail(bytes));
  } else if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") {
    bytes.remove_suffix(2);
  } else if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
    bytes.remove_suffix(1);
  }
  const OutsideText outside = Cp866FromOutside(bytes);
  PipedText piped;
  piped.lacking = outside.lacking;
  const std::string& text = outside.cp866;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF: the LF makes the blank
    piped.cp866 += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  // One byte is one character in code page 866, so the size counts characters and the cut splits
  // none.
  piped.cut = more || piped.cp866.size() > capacity;
  if (piped.cp866.size() > capacity) piped.cp866.resize(capacity);
  return piped;
}

const EditorDocument* PipedMessage::Document() {
  if (document_) return &*document_;
  if (taken_) throw RunEnd{kBadInput, "--answers - and the message - both read the standard input"};
  if (::isatty(fd_)) {
    throw RunEnd{kBadInput, "the message - reads the standard input, which is a terminal: pipe the message in, "
                            "or give it as words"};
  }
  std::string bytes;
  char buffer[8192];
  // Reads until the limit is passed, not just reached: exactly 65536 bytes and then the end of the
  // input is no cut.
  while (bytes.size() <= kPipedReadBytes) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RunEnd{1, std::string("cannot read the standard input: ") + std::strerror(errno)};
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  const bool more = bytes.size() > kPipedReadBytes;
  if (more) bytes.resize(kPipedReadBytes);
  // The last byte of Data is left for the closing zero.
  const std::size_t capacity = sizeof(DialogItem{}.Data) - 1;
  const PipedText piped = MessageFromInput(bytes, more, capacity);
  // A lone line end is empty here too, since it was dropped.
  if (piped.cp866.empty()) throw RunEnd{kBadInput, "the message - reads the standard input, which is empty"};
  if (piped.lacking > 0 && note_) note_(LackingNote("the standard input", piped.lacking));
  if (piped.cut && note_) {
    note_("the standard input holds more than " + std::to_string(capacity) +
          " characters: the message is the first " + std::to_string(capacity));
  }
  document_ = EditorDocument::OfLine(piped.cp866);
  return &*document_;
}

}  // namespace velqo::host
