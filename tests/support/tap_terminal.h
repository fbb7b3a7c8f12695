// A paging terminal behind a Hayes modem, on the far end of a real
// pseudo-terminal that the plugin opens as COMn. A thread of its own plays
// the modem (echo, OK, the dial's result word, "+++" and ATH0) and, once
// connected, the terminal (ID=, the logon with its password, the blocks with
// ACK, NAK or RS and response lines, EOT). It checks every block it receives
// (framing, 7 bits, length, checksum), answers a bad one with NAK as a
// terminal does, and keeps what it received.
#pragma once

#include <atomic>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_port.h"

namespace velqo::testing {

// How the terminal answers one block (in the order blocks arrive, resent ones
// included); blocks past the script are accepted.
enum class BlockReply {
  kAck,
  kNak,
  kAbandon,   // RS
  kBye,       // ESC EOT, then the call drops
  kHangUp,    // the call drops without a word: the modem says NO CARRIER
  kSilence,   // no answer at all
};

struct TerminalScript {
  bool echo = true;                          // the modem echoes commands
  std::string command_answer = "OK";         // to every command but a dial; empty: no answer
  std::string dial_answer = "CONNECT 1200";  // CONNECT..., BUSY, NO CARRIER ...; empty: no answer
  int prompt_after_crs = 1;                  // "ID=" after this many CRs; 0 never
  bool prompt_unasked = false;               // "ID=" at once on connecting, before any CR
  std::string password;                      // the logon's password, checked; a wrong one gets NAK,
  bool bye_to_wrong_password = false;        // or ESC EOT and a dropped call
  std::vector<std::string> logon_lines = {"110 1.8"};
  std::set<std::string> invalid_ids;         // pages to these ids get "507 Invalid Pager ID" and RS
  std::deque<BlockReply> block_replies;
};

struct ReceivedPage {
  std::string pager_id, message;
  bool operator==(const ReceivedPage&) const = default;
};

struct TerminalRecord {
  std::string bytes;                      // everything the plugin sent
  std::vector<std::string> commands;      // modem commands, without CR
  int crs_before_logon = 0;               // CRs alone while the call waited for the logon
  std::vector<std::string> passwords;     // each logon's password
  std::vector<std::string> blocks;        // every block received, bad ones included
  std::vector<std::string> block_problems;  // what was wrong with bad blocks
  std::vector<ReceivedPage> pages;        // pages accepted, in order
  bool escaped = false;                   // "+++" took the modem out of the call
  bool end_of_transmission = false;       // EOT received
};

class TapTerminal {
 public:
  // A new pty, linked as COM`number`; the thread starts at once.
  TapTerminal(int number, TerminalScript script);
  ~TapTerminal();
  TapTerminal(const TapTerminal&) = delete;
  TapTerminal& operator=(const TapTerminal&) = delete;

  // Stops the thread (once) and hands over what was received.
  TerminalRecord Finish();

  const std::string& slave_path() const { return pty_.slave_path(); }
  // The line settings now, as the plugin has set them or left them.
  termios LineSettings() const { return pty_.Settings(); }

 private:
  enum class Mode { kCommand, kOnline };
  enum class Stage { kBeforePrompt, kPrompted, kLoggedOn };

  void Loop();
  void Take(char c);
  void TakeCommandByte(char c);
  void TakeOnlineByte(char c);
  void Command(const std::string& line);
  void Block(const std::string& block);
  void Drop(bool with_bye);
  void Write(const std::string& bytes);

  TerminalScript script_;
  PtyPort pty_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  TerminalRecord record_;  // written by the thread only, read once it has stopped

  // The thread's own state.
  Mode mode_ = Mode::kCommand;
  Stage stage_ = Stage::kBeforePrompt;
  std::string pending_;   // a command line, or what came outside blocks
  std::string block_;     // the block being received
  int block_tail_ = -1;   // bytes still to come after the closing character; -1: none yet
  std::vector<std::string> page_blocks_;  // accepted blocks of the page under way
};

}  // namespace velqo::testing
