/*
 * Turns a client's bytes into SNPP replies: Feed cuts them into lines, hands each to Command, or
 * to DataLine while a DATA message is being entered, and writes out the code and words that come
 * back. The commands gather one PageRequest, which Send passes to the gate; Reset then empties it
 * for the next transaction, while the login stays. Between these methods a reply code of 0 means
 * that nothing is written, and 214 stands for the whole help text. Replies from 500 up count
 * towards the limit of errors, and a lower one that is written sets the count back to 0.
 */
#include "snpp_session.h"

#include <cctype>

namespace velqo::gateway {
namespace {

// After this many refused commands in a row the session ends, as RFC 1861's
// "421 Too Many Errors" allows.
constexpr int kMostErrors = 10;

std::string Upper(std::string_view word) {
  std::string upper(word);
  // The cast is needed because toupper is undefined for negative values, which a plain char above
  // 127 may have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool AllDigits(std::string_view text) {
  // Empty text is refused here, so the callers that go on to std::stoi never give it nothing to
  // read.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// HOLDuntil's argument: YYMMDDHHMMSS, then optionally a GMT difference
// (+ or -, then HH or HHMM).
bool ValidHold(std::string_view text) {
  const std::size_t blank = text.find(' ');
  const std::string_view when = text.substr(0, blank);
  // The length is checked first, so that two() below stays inside the text.
  if (when.size() != 12 || !AllDigits(when)) return false;
  // For "991231235900", two(2) is month 12, two(4) day 31, two(6) hour 23, two(8) minute 59 and
  // two(10) second 0.
  auto two = [&](std::size_t at) { return (when[at] - '0') * 10 + (when[at + 1] - '0'); };
  if (two(2) < 1 || two(2) > 12 || two(4) < 1 || two(4) > 31 || two(6) > 23 || two(8) > 59 || two(10) > 59) {
    return false;
  }
  if (blank == std::string_view::npos) return true;
  const std::string_view zone = text.substr(blank + 1);
  // "+05" and "-0530" pass; "+053" is neither HH nor HHMM and fails.
  return zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-') && AllDigits(zone.substr(1)) &&
         (zone.size() == 3 || zone.size() == 5);
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

SnppReply Ok(std::string text) { return {250, std::move(text)}; }
SnppReply Refused(int code, std::string text) { return {code, std::move(text)}; }

constexpr const char* kHelp[] = {
    "Velqo SNPP gateway (RFC 1861). Commands:",
    "LOGIn <name> [password]        PAGEr <pager id> [PIN]",
    "MESSage <text>                 DATA (lines, then a line \".\")",
    "SUBJect <text>                 CALLerid <id>",
    "HOLDuntil <YYMMDDHHMMSS> [+/-GMT difference]",
    "COVErage <area>                LEVEl <0-11>     ALERt <0|1>",
    "SEND                           RESEt            QUIT     HELP",
};

}  // namespace

std::string SnppSession::Greeting() { return "220 Velqo SNPP Gateway Ready\r\n"; }

std::string SnppSession::Feed(std::string_view bytes) {
  std::string out;
  // The reader is handed a line at a time (up to and with its LF), so that
  // a line that is too long costs no line after it.
  while (!closed_ && !bytes.empty()) {
    if (skipping_) {
      // What is left of a line that was too long goes, up to its end.
      const std::size_t end = bytes.find('\n');
      // The line's end has not come yet: these bytes are dropped, and skipping_ stays set for the
      // next Feed.
      if (end == std::string_view::npos) break;
      skipping_ = false;
      bytes.remove_prefix(end + 1);
      continue;
    }
    const std::size_t end = bytes.find('\n');
    // Without an LF the piece is all that is left; the reader keeps it, and the line goes on with
    // the next Feed.
    const std::string_view piece = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
    bytes.remove_prefix(piece.size());
    lines_.Feed(piece);
    std::string line;
    const LineReader::Next next = lines_.Take(&line);
    if (next == LineReader::Next::kNone) continue;
    SnppReply reply;
    if (next == LineReader::Next::kTooLong) {
      lines_.Clear();
      // If the piece ended in LF, the long line is already over, and skipping would swallow the
      // good line after it.
      skipping_ = piece.back() != '\n';
      // Inside DATA no reply may come before the closing ".", so the refusal is only noted here
      // and DataLine gives it then.
      if (in_data_) {
        data_too_long_ = true;
        continue;
      }
      reply = Refused(500, "Error, line longer than 65536 bytes");
    } else {
      line = std::string(LineReader::WithoutLineEnd(line));
      reply = in_data_ ? DataLine(line) : Command(line);
      if (reply.code == 0) continue;  // a line of the message
    }
    if (reply.code == 214) {
      for (const char* help : kHelp) out += "214 " + std::string(help) + "\r\n";
      reply = Ok("End of Help Information");
    }
    // Only refusals in a row count: nine, then one 250, and the count starts again from 0.
    errors_ = reply.code >= 500 ? errors_ + 1 : 0;
    // The tenth refusal's own words give way to the 421.
    if (errors_ >= kMostErrors && !reply.close) reply = Refused(421, "Too Many Errors, Goodbye");
    if (reply.code == 421) reply.close = true;
    out += std::to_string(reply.code) + " " + reply.text + "\r\n";
    // Ends the loop, so commands sent behind a QUIT in the same bytes are not carried out.
    if (reply.close) closed_ = true;
  }
  return out;
}

// Leaves login_ and errors_ alone, as they belong to the session and not to the transaction.
void SnppSession::Reset() {
  request_ = PageRequest{};
  have_message_ = false;
}

SnppReply SnppSession::DataLine(const std::string& line) {
  if (line == ".") {
    in_data_ = false;
    // Either one line was too long or the lines together were. The pager ids stay, so the client
    // can enter DATA again without repeating PAGE.
    if (data_too_long_ || request_.text.size() > kSnppLineLimit) {
      data_too_long_ = false;
      request_.text.clear();
      return Refused(550, "Error, Message Longer Than 65536 Bytes");
    }
    if (request_.text.empty()) return Refused(550, "Error, Invalid Message");
    have_message_ = true;
    return Ok("Message OK");
  }
  // A line that begins with "." has one more "." before it.
  const std::string_view text = line.size() > 1 && line[0] == '.' ? std::string_view(line).substr(1) : line;
  // Once the text is past the limit no more is added, which bounds the memory a client can fill,
  // and its size still tells the closing "." to refuse it. The line break goes between lines: "a"
  // and "b" give "a\nb".
  if (request_.text.size() <= kSnppLineLimit) {
    if (!request_.text.empty()) request_.text += '\n';
    request_.text.append(text);
  }
  return {};
}

SnppReply SnppSession::Command(const std::string& line) {
  const std::size_t blank = line.find_first_of(" \t");
  // "pager 1001" gives the word PAGER, so the verb PAGE, and the argument "1001". A line without a
  // blank is all word.
  const std::string word = Upper(line.substr(0, blank));
  const std::string argument = blank == std::string::npos ? std::string() : Trimmed(line.substr(blank + 1));
  // Each command is known by its first four letters (PAGEr, MESSage, LOGIn).
  const std::string verb = word.substr(0, 4);
  // Asked at each command, so a change of the anonymous setting counts from the next line on.
  const bool may_page = login_.has_value() || gate_.Anonymous();

  if (verb == "QUIT") return {221, "OK, Goodbye", true};
  if (verb == "HELP") return {214, ""};
  if (verb == "RESE") {
    Reset();
    return Ok("RESET OK");
  }
  if (verb == "LOGI") {
    const std::size_t space = argument.find_first_of(" \t");
    const std::string name = argument.substr(0, space);
    std::optional<std::string> password;
    // The argument is already trimmed, so a blank in it has a password after it; a name alone
    // leaves the password unset, which the gate tells apart.
    if (space != std::string::npos) password = Trimmed(argument.substr(space + 1));
    if (name.empty()) return Refused(550, "Error, Invalid Login");
    if (!gate_.Login(name, password)) return Refused(550, "Error, Invalid Login");
    // Set only on success: a failed LOGI leaves an earlier login in force.
    login_ = name;
    return Ok("Login Accepted");
  }
  if (verb == "LEVE") {
    // The length is checked before std::stoi, which would throw on a number too big for int. "11"
    // passes, "12" does not.
    if (!AllDigits(argument) || argument.size() > 2 || std::stoi(argument) > 11) {
      return Refused(550, "Error, Invalid Service Level");
    }
    return Ok("OK, Alternate Service Level Accepted");
  }
  if (verb == "ALER") {
    if (argument != "0" && argument != "1") return Refused(550, "Error, Invalid Alert Parameter");
    return Ok("OK, Alert Override Accepted");
  }
  if (verb == "COVE") {
    // Six digits at most, so the value is no more than 999999 and fits an int.
    if (!AllDigits(argument) || argument.size() > 6) return Refused(550, "Error, Invalid Alternate Region");
    request_.coverage = std::stoi(argument);
    return Ok("OK, Alternate Coverage Selected");
  }
  if (verb == "HOLD") {
    if (!ValidHold(argument)) return Refused(550, "Error, Invalid Delivery Date/Time");
    request_.hold = argument;
    return Ok("Delayed Messaging Selected");
  }
  if (verb == "CALL") {
    if (argument.empty()) return Refused(550, "Error, Invalid Caller ID");
    request_.caller_id = argument;
    return Ok("Caller ID Accepted");
  }
  if (verb == "SUBJ") {
    if (argument.empty()) return Refused(550, "Error, Invalid Subject");
    request_.subject = argument;
    return Ok("Message Subject OK");
  }
  if (verb == "PAGE") {
    if (!may_page) return Refused(550, "Error, Login Required");
    // PAGEr <id> [PIN]: the PIN is the far end's business, which the route's
    // own settings hold.
    const std::string id = argument.substr(0, argument.find_first_of(" \t"));
    // Checked at PAGE, so the client learns of a wrong id at once and the ids already accepted
    // stay.
    if (id.empty() || !gate_.Serves(id)) return Refused(550, "Error, Invalid Pager ID");
    // The 1000th id is accepted, the next gets 552. An id given twice takes two places.
    if (request_.pager_ids.size() >= kSnppMostIds) return Refused(552, "Error, Maximum Entries Exceeded");
    request_.pager_ids.push_back(id);
    return Ok("Pager ID Accepted");
  }
  if (verb == "MESS") {
    if (!may_page) return Refused(550, "Error, Login Required");
    // A second message needs a SEND or RESE first; the one entered is kept.
    if (have_message_) return Refused(503, "Error, Message Already Entered");
    if (argument.empty()) return Refused(550, "Error, Invalid Message");
    request_.text = argument;
    have_message_ = true;
    return Ok("Message OK");
  }
  if (verb == "DATA") {
    if (!may_page) return Refused(550, "Error, Login Required");
    if (have_message_) return Refused(503, "Error, Message Already Entered");
    request_.text.clear();
    // From here Feed hands each line to DataLine, so even "QUIT" is message text until a line "."
    // comes.
    in_data_ = true;
    return {354, "Begin Input; End with <CRLF>'.'<CRLF>"};
  }
  if (verb == "SEND") return Send();
  return Refused(500, "Command Not Implemented, Try Again");
}

SnppReply SnppSession::Send() {
  // Nothing is reset here, so the client can add what is missing and SEND again.
  if (request_.pager_ids.empty() || !have_message_) return Refused(503, "Error, Pager ID or Message Incomplete");
  // The caller is the login name, or the peer's name for one who never logged in.
  SnppReply reply = gate_.Send(request_, login_.value_or(peer_));
  // A transaction ends with its SEND, kept or not: the next one starts anew.
  Reset();
  return reply;
}

}  // namespace velqo::gateway
