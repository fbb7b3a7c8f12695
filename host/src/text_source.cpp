/*
 * Gives line starts, line texts and searches over a text of any size while holding only a few
 * blocks of it in memory. Everything reads through BlockAt, a small cache over a ByteSource,
 * mostly by way of SpanFrom, which hands out the rest of one block at a time. Offsets are bytes
 * from the start of the text, and kNone says that there is no such place. The known size changes
 * only in Refresh, so until that is called a growing file looks fixed to readers.
 */
#include "text_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cerrno>
#include <cstring>

namespace velqo::host {

FileBytes::~FileBytes() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileBytes::Open(const std::string& path, std::string* problem) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    *problem = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    *problem = "Cannot read " + path + ": " + std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

// Asks the system each time, so growth of an open file is seen; a failure counts as an empty file.
uint64_t FileBytes::Size() {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

// Repeats short and interrupted reads until `size` bytes are there. Fewer means the end of the
// file or an error, which the caller cannot tell apart.
std::size_t FileBytes::ReadAt(uint64_t offset, char* data, std::size_t size) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < size) {
    const ssize_t n = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t MemoryBytes::ReadAt(uint64_t offset, char* data, std::size_t size) {
  // Checked first, because the subtraction below would wrap round for an offset past the end.
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(data, bytes_.data() + offset, n);
  return n;
}

// Lowers ASCII and Cyrillic capitals in place from byte `from` on. The length never changes, so an
// offset in the folded text is also one in the original; Find depends on that.
void FoldUtf8(std::string* text, std::size_t from) {
  std::string& t = *text;
  for (std::size_t i = from; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 'A' && c <= 'Z') {
      t[i] = static_cast<char>(c + 0x20);
      continue;
    }
    // A lead byte at the very end stays as it is until its second byte has been appended and the
    // text is folded again from there.
    if (c != 0xD0 || i + 1 >= t.size()) continue;
    const auto next = static_cast<unsigned char>(t[i + 1]);
    if (next >= 0x90 && next <= 0x9F) {  // А to П: U+0410 to U+041F
      t[i + 1] = static_cast<char>(next + 0x20);
    } else if (next >= 0xA0 && next <= 0xAF) {  // Р to Я: U+0420 to U+042F, lower case U+0440 on
      // The lower case of this half has another lead byte: Р, D0 A0, becomes D1 80, whereas А, D0
      // 90, only becomes D0 B0.
      t[i] = static_cast<char>(0xD1);
      t[i + 1] = static_cast<char>(next - 0x20);
    } else if (next == 0x81 || next == 0x84 || next == 0x87 || next == 0x8E) {  // Ё Є Ї Ў
      // Ё, D0 81, becomes D1 91.
      t[i] = static_cast<char>(0xD1);
      t[i + 1] = static_cast<char>(next + 0x10);
    } else {
      continue;
    }
    ++i;
  }
}

// Both numbers are raised to at least 1: offsets are divided by the block size, and BlockAt takes
// the first cache slot without asking.
TextSource::TextSource(std::unique_ptr<ByteSource> bytes, std::size_t block_size, std::size_t cached_blocks)
    : bytes_(std::move(bytes)), block_size_(std::max<std::size_t>(block_size, 1)),
      cache_(std::max<std::size_t>(cached_blocks, 1)) {
  size_ = bytes_->Size();
}

uint64_t TextSource::Refresh() {
  const uint64_t now = bytes_->Size();
  if (now != size_) {
    // The block that held the old end has more in it now; a text that shrank
    // (cut by hand) keeps nothing.
    for (Block& block : cache_) {
      // With blocks of 4096, a text of 10000 bytes has 1808 in block 2; when it grows, that block
      // is dropped and the full blocks 0 and 1 stay.
      if (now < size_ || block.bytes.size() < block_size_) block.index = kNone;
    }
    size_ = now;
  }
  return size_;
}

// Returns the block from the cache, or reads it over the least recently used one. The reference,
// and any view into it, holds only until the next call, which may reuse the slot.
const std::string& TextSource::BlockAt(uint64_t index) {
  Block* slot = &cache_[0];
  for (Block& block : cache_) {
    if (block.index == index) {
      block.last_use = ++uses_;
      return block.bytes;
    }
    if (block.last_use < slot->last_use) slot = &block;
  }
  slot->index = index;
  slot->last_use = ++uses_;
  slot->bytes.resize(block_size_);
  // The string was made full size to be read into, and is now cut to what arrived; a short block
  // marks the end of the source.
  slot->bytes.resize(bytes_->ReadAt(index * block_size_, slot->bytes.data(), block_size_));
  ++blocks_read_;
  return slot->bytes;
}

std::string_view TextSource::SpanFrom(uint64_t offset) {
  if (offset >= size_) return {};
  const uint64_t index = offset / block_size_;
  const uint64_t base = index * block_size_;
  const std::string& block = BlockAt(index);
  // A block read after the file grew can reach past size_; those bytes stay hidden until Refresh.
  const std::size_t end = static_cast<std::size_t>(std::min<uint64_t>(block.size(), size_ - base));
  const std::size_t at = static_cast<std::size_t>(offset - base);
  // A source that gives less than its size has nothing more to give.
  if (at >= end) return {};
  return std::string_view(block.data() + at, end - at);
}

uint64_t TextSource::FindLineEnd(uint64_t from) {
  for (uint64_t offset = from;;) {
    const std::string_view span = SpanFrom(offset);
    if (span.empty()) return kNone;
    const std::size_t lf = span.find('\n');
    if (lf != std::string_view::npos) return offset + lf;
    offset += span.size();
  }
}

uint64_t TextSource::FindLineEndBefore(uint64_t before) {
  for (uint64_t offset = std::min(before, size_); offset > 0;) {
    // `before` itself is excluded: for 4096 with blocks of 4096 the search begins in block 0, at
    // byte 4095.
    const uint64_t index = (offset - 1) / block_size_;
    const uint64_t base = index * block_size_;
    const std::string& block = BlockAt(index);
    const std::size_t end = static_cast<std::size_t>(std::min<uint64_t>(block.size(), offset - base));
    if (end == 0) break;
    const void* found = ::memrchr(block.data(), '\n', end);
    if (found != nullptr) return base + static_cast<uint64_t>(static_cast<const char*>(found) - block.data());
    offset = base;
  }
  return kNone;
}

uint64_t TextSource::LineStartOf(uint64_t offset) {
  if (offset >= size_) return LastLineStart();
  // A line end belongs to the line it closes: in "abc\ndef" offset 3 gives 0, and offset 5 gives
  // 4.
  const uint64_t end = FindLineEndBefore(offset);
  return end == kNone ? 0 : end + 1;
}

// Starting from the last byte, a final LF opens no empty line: "a\nb\n" gives 2.
uint64_t TextSource::LastLineStart() { return size_ == 0 ? 0 : LineStartOf(size_ - 1); }

uint64_t TextSource::NextLineStart(uint64_t start) {
  const uint64_t end = FindLineEnd(start);
  // By the same rule an LF that is the last byte has no line after it.
  return end == kNone || end + 1 >= size_ ? kNone : end + 1;
}

// start - 1 is the LF that closes the previous line, and so lies within that line.
uint64_t TextSource::PreviousLineStart(uint64_t start) { return start == 0 ? kNone : LineStartOf(start - 1); }

std::string TextSource::LineBytes(uint64_t start, std::size_t limit, bool* whole) {
  std::string line;
  *whole = true;
  for (uint64_t offset = start;;) {
    const std::string_view span = SpanFrom(offset);
    if (span.empty()) break;
    const std::size_t lf = span.find('\n');
    const std::size_t length = lf == std::string_view::npos ? span.size() : lf;
    // A line of exactly `limit` bytes still counts as whole. The LF is left out of the result, and
    // a cut may fall inside a UTF-8 character.
    if (line.size() + length > limit) {
      line.append(span.substr(0, limit - line.size()));
      *whole = false;
      break;
    }
    line.append(span.substr(0, length));
    if (lf != std::string_view::npos) break;
    offset += length;
  }
  return line;
}

uint64_t TextSource::Find(std::string_view needle, uint64_t from) {
  if (needle.empty()) return kNone;
  std::string folded_needle(needle);
  FoldUtf8(&folded_needle, 0);
  // The searcher keeps iterators into folded_needle, which must therefore stay unchanged while it
  // is in use.
  const std::boyer_moore_horspool_searcher searcher(folded_needle.begin(), folded_needle.end());
  // The window holds the last needle.size() - 1 bytes of what came before,
  // so that a match across two blocks is found, then the next block, folded;
  // `window_start` is the offset of window[0].
  std::string window;
  uint64_t window_start = from;
  for (uint64_t offset = from;;) {
    const std::string_view span = SpanFrom(offset);
    if (span.empty()) break;
    const std::size_t kept = window.size();
    window.append(span);
    // From the last byte kept: a letter may have begun there.
    FoldUtf8(&window, kept > 0 ? kept - 1 : 0);
    const auto match = std::search(window.begin(), window.end(), searcher);
    if (match != window.end()) return window_start + static_cast<uint64_t>(match - window.begin());
    // One byte less than the needle, so no complete match is carried over: a 4-byte needle after a
    // first block of 4096 from offset 0 keeps 3 bytes, and window_start becomes 4093.
    const std::size_t keep = std::min(window.size(), folded_needle.size() - 1);
    window_start += window.size() - keep;
    window.erase(0, window.size() - keep);
    offset += span.size();
  }
  return kNone;
}

}  // namespace velqo::host
