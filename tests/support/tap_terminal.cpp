/*
 * Plays modem and terminal as a state machine fed one byte at a time. Loop reads the pty on its
 * own thread and hands each byte to Take, which routes it by mode_: command bytes gather into
 * lines for Command, online bytes into logon lines or into blocks for Block. A CONNECT answer
 * switches to online; "+++" or Drop switches back. Replies go out through Write on the same
 * thread, so the parsing state needs no lock, and Finish joins the thread before it copies
 * record_.
 */
#include "support/tap_terminal.h"

#include <poll.h>
#include <unistd.h>

#include "support/tap_block_reader.h"

namespace velqo::testing {
namespace {

constexpr char kStx = '\x02', kEtx = '\x03', kEot = '\x04', kEtb = '\x17', kUs = '\x1f', kEsc = '\x1b';
constexpr std::size_t kRunawayBlock = 1024;

std::vector<ReceivedBlock> ReadAll(const std::vector<std::string>& blocks) {
  std::vector<ReceivedBlock> read;
  for (const std::string& block : blocks) read.push_back(ReadBlock(block));
  return read;
}

}  // namespace

TapTerminal::TapTerminal(int number, TerminalScript script) : script_(std::move(script)) {
  pty_.LinkAs(number);
  // Started in the body, once every member is initialised and the port is linked, because Loop
  // uses them at once.
  thread_ = std::thread([this] { Loop(); });
}

TapTerminal::~TapTerminal() { Finish(); }

TerminalRecord TapTerminal::Finish() {
  // An idle Loop sees the flag within one 20 ms poll timeout. The join must come before the copy,
  // since the thread writes record_ until it ends. On later calls joinable() is false, so the
  // destructor can follow an explicit Finish.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return record_;
}

void TapTerminal::Loop() {
  while (!stop_) {
    pollfd ready{pty_.master(), POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(pty_.master(), buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; ++i) Take(buffer[i]);
  }
}

void TapTerminal::Write(const std::string& bytes) {
  std::size_t done = 0;
  // A write may take only part of the bytes, so the rest is tried again; an error drops what is
  // left without a report.
  while (done < bytes.size()) {
    const ssize_t n = write(pty_.master(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void TapTerminal::Take(char c) {
  record_.bytes.push_back(c);
  if (mode_ == Mode::kCommand) {
    TakeCommandByte(c);
  } else {
    TakeOnlineByte(c);
  }
}

void TapTerminal::TakeCommandByte(char c) {
  if (c == '\n') return;
  if (c != '\r') {
    pending_.push_back(c);
    return;
  }
  const std::string line = pending_;
  pending_.clear();
  if (script_.echo) Write(line + "\r");
  Command(line);
}

// A modem takes what follows "AT" as a command and ignores what comes before.
void TapTerminal::Command(const std::string& line) {
  const std::size_t at = line.find("AT");
  if (at == std::string::npos) return;
  const std::string command = line.substr(at);
  record_.commands.push_back(command);
  // rfind at position 0 is a prefix test: ATD is a dial, and other commands get the plain command
  // answer.
  if (command.rfind("ATD", 0) != 0) {
    if (!script_.command_answer.empty()) Write("\r\n" + script_.command_answer + "\r\n");
    return;
  }
  if (script_.dial_answer.empty()) return;
  const std::string answer = "\r\n" + script_.dial_answer + "\r\n";
  if (script_.dial_answer.rfind("CONNECT", 0) != 0) {
    Write(answer);
    return;
  }
  mode_ = Mode::kOnline;
  // Each call sets its own starting stage here, because Drop and "+++" leave stage_ as it was.
  stage_ = Stage::kBeforePrompt;
  if (script_.prompt_unasked) stage_ = Stage::kPrompted;
  Write(script_.prompt_unasked ? answer + "ID=" : answer);
}

void TapTerminal::TakeOnlineByte(char c) {
  // Once logged on, STX opens a block and each byte belongs to it until it ends, so a CR or "+++"
  // inside is not acted on. Bytes between blocks fall through to the line handling below, which
  // recognises EOT.
  if (stage_ == Stage::kLoggedOn && (!block_.empty() || c == kStx)) {
    block_.push_back(c);
    // The closing character sets the count to 4; three checksum characters and CR bring it to 0
    // and complete the block. The buffer is emptied before Block runs, so the next byte starts
    // afresh whatever the answer.
    if (block_tail_ > 0 && --block_tail_ == 0) {
      const std::string block = block_;
      block_.clear();
      block_tail_ = -1;
      Block(block);
    } else if (block_tail_ < 0 && (c == kEtx || c == kEtb || c == kUs)) {
      block_tail_ = 4;  // three checksum characters and CR
    } else if (block_.size() > kRunawayBlock) {
      record_.block_problems.push_back("a block that never ends");
      block_.clear();
    }
    return;
  }
  pending_.push_back(c);
  // Compares the last three bytes only, so text received earlier on the same line does not hide
  // the escape.
  if (pending_.size() >= 3 && pending_.compare(pending_.size() - 3, 3, "+++") == 0) {
    record_.escaped = true;
    mode_ = Mode::kCommand;
    pending_.clear();
    Write("\r\nOK\r\n");
    return;
  }
  if (c != '\r') return;
  const std::string line = pending_.substr(0, pending_.size() - 1);
  pending_.clear();
  switch (stage_) {
    case Stage::kBeforePrompt:
      ++record_.crs_before_logon;
      // The count already includes this CR: on a first call with prompt_after_crs at 2, the second
      // CR brings "ID=".
      if (script_.prompt_after_crs > 0 && record_.crs_before_logon >= script_.prompt_after_crs) {
        Write("ID=");
        stage_ = Stage::kPrompted;
      }
      return;
    case Stage::kPrompted: {
      if (line.empty()) ++record_.crs_before_logon;
      if (line.rfind("\x1bPG1", 0) != 0) return;  // a CR on its own, or noise
      // The prefix is four characters (ESC, P, G, 1); the rest of the line is the password.
      const std::string password = line.substr(4);
      record_.passwords.push_back(password);
      if (password != script_.password) {
        if (script_.bye_to_wrong_password) {
          Drop(true);
        } else {
          Write("\x15\r");
        }
        return;
      }
      std::string answer;
      for (const std::string& response : script_.logon_lines) answer += response + "\r";
      Write(answer + "\x06\r\x1b[p\r");
      stage_ = Stage::kLoggedOn;
      return;
    }
    case Stage::kLoggedOn:
      if (line == std::string(1, kEot)) {
        record_.end_of_transmission = true;
        Write("115 Goodbye\r");
        Drop(true);
      }
      return;
  }
}

void TapTerminal::Block(const std::string& block) {
  record_.blocks.push_back(block);
  const ReceivedBlock received = ReadBlock(block);
  if (!received.ok) {
    record_.block_problems.push_back(received.problem);
    Write("\x15\r");
    return;
  }
  // Works on a copy with this block added, and page_blocks_ takes it over only on ACK. A block
  // answered with NAK or silence leaves the page as it was, so its resent copy is not joined in
  // twice.
  std::vector<std::string> page = page_blocks_;
  page.push_back(block);
  const std::vector<std::string> fields = PageFields(ReadAll(page));
  // The first field is complete when the page ends or a second field has begun. A first block
  // holding "123" and closed by US gives one field that may go on as "12345", so the id is not
  // tested yet.
  const bool id_known = received.end == kEtx || fields.size() > 1;
  if (id_known && script_.invalid_ids.count(fields[0]) > 0) {
    page_blocks_.clear();
    Write("507 Invalid Pager ID\r\x1e\r");
    return;
  }
  // Only blocks that passed ReadBlock and the id check use up a scripted reply.
  BlockReply reply = BlockReply::kAck;
  if (!script_.block_replies.empty()) {
    reply = script_.block_replies.front();
    script_.block_replies.pop_front();
  }
  switch (reply) {
    case BlockReply::kAck:
      if (received.end != kEtx) {
        page_blocks_ = page;
        Write("\x06\r");
        return;
      }
      // A missing field is stored as empty, and fields past the second are not recorded.
      record_.pages.push_back({fields.size() > 0 ? fields[0] : "", fields.size() > 1 ? fields[1] : ""});
      page_blocks_.clear();
      Write("211 Page(s) Sent Successfully\r\x06\r");
      return;
    case BlockReply::kNak:
      Write("\x15\r");
      return;
    case BlockReply::kAbandon:
      page_blocks_.clear();
      Write("\x1e\r");
      return;
    case BlockReply::kBye:
      Write("505 Abnormal termination\r");
      Drop(true);
      return;
    case BlockReply::kHangUp:
      Drop(false);
      return;
    case BlockReply::kSilence:
      return;
  }
}

// The terminal leaves the call: ESC EOT first when it says goodbye; the
// modem, back in command state, reports the lost carrier.
void TapTerminal::Drop(bool with_bye) {
  if (with_bye) Write(std::string(1, kEsc) + "\x04\r");
  Write("\r\nNO CARRIER\r\n");
  mode_ = Mode::kCommand;
  // Half-received input belongs to the ended call; left in place, it would run into the next
  // command line or block.
  pending_.clear();
  block_.clear();
  block_tail_ = -1;
}

}  // namespace velqo::testing
