// A text read only where it is looked at: lines found by their line ends
// from any offset, forwards or backwards, and searched as a stream, through
// a small cache of blocks. Whatever the size of the text, no more than the
// cache is held, so a log of a gigabyte is shown with the memory of a log of
// a megabyte.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velqo::host {

// The bytes of a text, read where asked; its size may grow (a log only grows).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() = 0;
  // Reads up to `size` bytes at `offset`; how many were read (0 at the end
  // or on a failure).
  virtual std::size_t ReadAt(uint64_t offset, char* data, std::size_t size) = 0;
};

// A file, read with pread: nothing of it is mapped or read ahead of need.
class FileBytes final : public ByteSource {
 public:
  ~FileBytes() override;
  // False with `problem` (UTF-8) when the file cannot be opened for reading.
  bool Open(const std::string& path, std::string* problem);
  uint64_t Size() override;
  std::size_t ReadAt(uint64_t offset, char* data, std::size_t size) override;

 private:
  int fd_ = -1;
};

// Bytes held in memory, for texts that the host has at hand.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() override { return bytes_.size(); }
  std::size_t ReadAt(uint64_t offset, char* data, std::size_t size) override;

 private:
  std::string bytes_;
};

// Lines of a ByteSource. A line is the bytes up to and without its LF; the
// last line may have none. A text that ends with LF has no empty line after
// it. Offsets are byte offsets into the source.
class TextSource {
 public:
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;
  static constexpr std::size_t kDefaultCachedBlocks = 16;
  static constexpr uint64_t kNone = ~uint64_t{0};

  explicit TextSource(std::unique_ptr<ByteSource> bytes, std::size_t block_size = kDefaultBlockSize,
                      std::size_t cached_blocks = kDefaultCachedBlocks);

  // The size now; a text that has grown is seen from here on.
  uint64_t Refresh();
  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The start of the line that holds `offset` (at the end: of the last line).
  uint64_t LineStartOf(uint64_t offset);
  // The start of the line after the one that starts at `start`; kNone when
  // that one is the last.
  uint64_t NextLineStart(uint64_t start);
  // The start of the line before the one that starts at `start`; kNone for
  // the first.
  uint64_t PreviousLineStart(uint64_t start);
  // The start of the last line; 0 for an empty text.
  uint64_t LastLineStart();
  // At most `limit` bytes of the line that starts at `start`; `whole` tells
  // whether they are all of it.
  std::string LineBytes(uint64_t start, std::size_t limit, bool* whole);

  // The offset of the first match of `needle` at or after `from`, letters of
  // either case matching (UTF-8: Latin and the Cyrillic letters of code page
  // 866); kNone when there is none. The text is read block by block, never
  // whole.
  uint64_t Find(std::string_view needle, uint64_t from);

  // How many blocks were read from the source so far.
  uint64_t blocks_read() const { return blocks_read_; }

 private:
  struct Block {
    uint64_t index = kNone;
    std::string bytes;
    uint64_t last_use = 0;
  };
  // The block of that index, read when it is not cached.
  const std::string& BlockAt(uint64_t index);
  // The bytes from `offset` to the end of its block, no further than the
  // size; empty at the end.
  std::string_view SpanFrom(uint64_t offset);
  // The first LF at or after `from`; kNone when there is none.
  uint64_t FindLineEnd(uint64_t from);
  // The last LF before `before`; kNone when there is none.
  uint64_t FindLineEndBefore(uint64_t before);

  std::unique_ptr<ByteSource> bytes_;
  std::size_t block_size_;
  std::vector<Block> cache_;
  uint64_t size_ = 0;
  uint64_t uses_ = 0;
  uint64_t blocks_read_ = 0;
};

// UTF-8 with its letters in lower case from `from` on, in place: Latin, and
// the Cyrillic letters of code page 866, each of which keeps its length
// (two bytes), so that every offset stays where it was. A first byte at the
// end with the rest of its letter yet to come is left for the next call.
void FoldUtf8(std::string* text, std::size_t from);

}  // namespace velqo::host
