// What a paging terminal is sent and what it says, as pure text: 7-bit
// texts, checksums, blocks, the logon, the framing of the line, the
// reading of answers in any pieces, and what a call's end makes of its pages.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "support/tap_block_reader.h"
#include "tap/line_framing.h"
#include "tap/seven_bit.h"
#include "tap/tap_answers.h"
#include "tap/tap_blocks.h"
#include "tap/tap_results.h"

namespace velqo {

// GoogleTest finds this by the namespace of TapAnswer, so it has to stay in velqo and outside the
// unnamed namespace. Without it a failed comparison prints raw bytes.
void PrintTo(const TapAnswer& answer, std::ostream* out) {
  // Indexed by the kind of the answer, so the names must stand in the order of that enumeration; a
  // kind added there needs a name here.
  static const char* const kNames[] = {"line", "ID=", "ACK", "NAK", "RS", "ESC EOT", "ESC [p"};
  *out << kNames[answer.kind];
  if (answer.kind == TapAnswer::kLine) *out << " \"" << answer.text << "\"";
}

namespace testing {
namespace {

using namespace std::string_literals;

TEST(SevenBitTest, CyrillicBecomesLatinAndWhatHasNoFormBecomesAQuestionMark) {
  const struct {
    // A hex escape in C++ runs on through every hex digit, so a literal is split where such a
    // character follows: "\xfc" "5" is two bytes, and written together it would be one escape too
    // large for a char.
    const char* cp866;
    const char* latin;
    // Both count input bytes and not the letters that come out: one byte that becomes "Shch"
    // counts as 1, and a hard sign that vanishes still counts.
    int transliterated, replaced;
  } cases[] = {
      {"plain ASCII, \t and \x7f stay", "plain ASCII, \t and \x7f stay", 0, 0},
      {"\x8f\xe0\xa8\xa2\xa5\xe2", "Privet", 6, 0},                // Привет
      {"\x86\xe3\xaa \x86\x93\x8a", "Zhuk ZHUK", 6, 0},             // Жук ЖУК
      {"\x99", "Shch", 1, 0},                                        // Щ alone
      {"\x8f\x8b\x9e\x99!", "PLYUSHCH!", 4, 0},                      // ПЛЮЩ!
      {"\x9f \x97", "Ya Ch", 2, 0},                                  // Я Ч: capitals with no capital beside them
      {"\xae\xa1\xea\xf1\xac", "obyom", 5, 0},                       // объём: the hard sign goes
      {"\x9a\x9c\xec", "''", 3, 0},                                  // Ъ Ь ь
      {"\xf0\xac\xae \xf2\xf5\xf7", "Yomo Yeyiu", 6, 0},            // Ёмо Єїў
      {"\xff\xfc" "5", " No5", 2, 0},                                // no-break space, №
      {"\xc4\xb0\xf8\xfb\xfe" "x\xfd", "?????x?", 0, 6},           // box drawing, °, √, ■, ¤
      {"", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latin);
    const SevenBitText seven = ToSevenBit(c.cp866);
    EXPECT_EQ(seven.text, c.latin);
    EXPECT_EQ(seven.transliterated, c.transliterated);
    EXPECT_EQ(seven.replaced, c.replaced);
  }
  // Every one of the 256 bytes comes out below 0x80.
  std::string every;
  // Starts at zero, so the text holds a NUL byte and has to be passed on by its length, not as a C
  // string.
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  const SevenBitText all = ToSevenBit(every);
  // The cast is needed where char is signed: a byte such as 0xE0 would be negative there and would
  // pass as less than 0x80.
  for (const char c : all.text) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
  // Each byte of the upper half is counted once, as transliterated or as replaced, and no byte of
  // the lower half is counted.
  EXPECT_EQ(all.transliterated + all.replaced, 128);
}

TEST(TapChecksumTest, SevenBitSumInThreeGroups) {
  const struct {
    // The sum runs from STX through the end character. For the first case it is 2 + 150 + 13 + 198
    // + 13 + 3 = 379, or 0x17B; each hex digit is added to '0', so 1, 7 and B give "17;".
    std::string framed;
    const char* checksum;
  } cases[] = {
      {"\x02" "123\rABC\r\x03", "17;"},                 // 0x17B
      {"\x02\x01\x03", "006"},
      {"\x02\x81\x03", "006"},                          // the eighth bit does not count
      {"\x02" + std::string(40, 'z') + "\x03", "315"},  // 0x1315: the low 12 bits
  };
  for (const auto& c : cases) EXPECT_EQ(TapChecksum(c.framed), c.checksum) << c.checksum;
}

TEST(TapBlocksTest, LogonEscapesAndPasswords) {
  EXPECT_EQ(TapLogon("abc123"), "\x1bPG1abc123\r");
  EXPECT_EQ(TapLogon(""), "\x1bPG1\r");
  EXPECT_EQ(TapEndOfTransmission(), "\x04\r");
  // A control character becomes SUB and the character 0x40 above it: 0x01 gives A, CR gives M, and
  // SUB itself gives Z, so that a pair can be told from a SUB in the text.
  EXPECT_EQ(EscapeField("a\x01\r\n\x1a\x1f" "b"), "a\x1a" "A\x1aM\x1aJ\x1aZ\x1a_b");
  for (const char* good : {"", "a", "S3cr#t"}) EXPECT_TRUE(ValidTapPassword(good)) << good;
  // Too long, a space, a control character, a byte above 0x7F and a tab: none of them may stand in
  // a password.
  for (const char* bad : {"seven77", "a b", "\x01", "\xe0", "tab\t"}) EXPECT_FALSE(ValidTapPassword(bad)) << bad;
}

// Takes the checksum from the code under test, which has its own test with fixed values above.
// STX, the end character, three checksum characters and CR add six to the body.
std::string Block(const std::string& body, char end) {
  std::string framed = "\x02" + body + end;
  return framed + TapChecksum(framed) + "\r";
}

TEST(TapBlocksTest, PagesAreCutIntoBlocksAtTheRightPlaces) {
  const struct {
    const char* what;
    std::string id, message;
    // The limit covers the whole block with its six characters of framing, so 16 leaves ten for
    // the body: "1", CR and eight letters fill it.
    std::size_t limit;
    // The end character tells the terminal how to go on: ETB when the block stops between fields,
    // US when a field continues in the next block, ETX after the last block of the page.
    std::vector<std::string> blocks;
  } cases[] = {
      {"one block", "1001", "hello", 256, {Block("1001\rhello\r", '\x03')}},
      {"an empty message", "1001", "", 256, {Block("1001\r\r", '\x03')}},
      {"a full block between the fields ends with ETB", "123456789", "hello", 16,
       {Block("123456789\r", '\x17'), Block("hello\r", '\x03')}},
      {"a field cut in two ends its block with US", "1", "abcdefghijklmn", 16,
       {Block("1\rabcdefgh", '\x1f'), Block("ijklmn\r", '\x03')}},
      {"a control character stays whole", "1", "abcdefg\x01xyz", 16,
       {Block("1\rabcdefg", '\x1f'), Block("\x1a" "Axyz\r", '\x03')}},
      {"a cut field keeps a character for the next block", "123456", "abc", 16,
       {Block("123456\rab", '\x1f'), Block("c\r", '\x03')}},
      {"the pager id itself may be cut", "12345678901234", "m", 16,
       {Block("1234567890", '\x1f'), Block("1234\rm\r", '\x03')}},
      {"a limit below the shortest is the shortest", "123456789", "hello", 1,
       {Block("123456789\r", '\x17'), Block("hello\r", '\x03')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases stop one short of ten on purpose: a SUB pair that would be split moves on whole,
    // and a cut field holds back its last character, so the next block does not begin with a bare
    // CR.
    EXPECT_EQ(BuildPageBlocks(c.id, c.message, c.limit).blocks, c.blocks);
  }
}

TEST(TapBlocksTest, AnyMessageComesBackWholeFromValidBlocks) {
  // Texts with control characters and Cyrillic at every position against a
  // few limits: the terminal's reading of the blocks gives the 7-bit fields.
  std::string pattern;
  for (int i = 0; i < 700; ++i) {
    // The first condition that holds wins: SUB, then CR, then a Cyrillic letter, otherwise a small
    // Latin one. The periods 37, 29 and 41 share no factor, so the special characters fall at
    // shifting distances from the block ends.
    pattern.push_back(i % 37 == 5 ? '\x1a' : i % 29 == 3 ? '\r' : i % 41 == 7 ? '\xe0' : static_cast<char>('a' + i % 26));
  }
  for (const std::size_t limit : {16, 17, 18, 31, 100, 255, 256}) {
    // The lengths gather at very short texts and around 250, the number of field characters that
    // fit in a block of 256.
    for (const std::size_t length : {0, 1, 2, 9, 10, 11, 249, 250, 251, 252, 500, 700}) {
      SCOPED_TRACE(::testing::Message() << "limit " << limit << ", length " << length);
      const std::string message = pattern.substr(0, length);
      const PageBlocks page = BuildPageBlocks("55501", message, limit);
      std::vector<ReceivedBlock> received;
      for (std::size_t i = 0; i < page.blocks.size(); ++i) {
        // The blocks are read back by the support reader and not by the code that built them, so a
        // mistake in building cannot cancel itself out.
        received.push_back(ReadBlock(page.blocks[i]));
        ASSERT_TRUE(received.back().ok) << received.back().problem;
        EXPECT_LE(page.blocks[i].size(), limit < 16 ? 16 : limit);
        const bool last = i + 1 == page.blocks.size();
        // ETX must end the last block and no other, or the terminal would take the page as
        // complete too early.
        EXPECT_EQ(received.back().end == '\x03', last);
        // Blocks are filled: only the last may be short by more than a control character.
        if (!last) {
          // Two characters of slack are enough: a SUB pair held back for the next block leaves two
          // places free, and one that does not fit leaves one.
          EXPECT_GE(page.blocks[i].size() + 2, limit);
        }
      }
      const SevenBitText seven = ToSevenBit(message);
      // The expected text comes from ToSevenBit, so only the cutting, escaping and joining are
      // judged here; the transliteration has its own test.
      EXPECT_EQ(PageFields(received), (std::vector<std::string>{"55501", seven.text}));
      EXPECT_EQ(page.transliterated, seven.transliterated);
    }
  }
}

TEST(TapBlocksTest, EightBitTextIsSentInSevenBitsAndCounted) {
  const PageBlocks page = BuildPageBlocks("1001", "\x8f\xe0\xa8\xa2\xa5\xe2 \xb0\xfe");  // Привет ░■
  ASSERT_EQ(page.blocks.size(), 1u);
  // The expected block is built from the Latin text, so the checksum must be taken after the
  // conversion to seven bits.
  EXPECT_EQ(page.blocks[0], Block("1001\rPrivet ??\r", '\x03'));
  EXPECT_EQ(page.transliterated, 6);
  EXPECT_EQ(page.replaced, 2);
}

TEST(LineFramingTest, FramingAsUsersWriteIt) {
  const struct {
    const char* text;
    int data_bits;
    platform::Parity parity;
    int stop_bits;
  } good[] = {{"7E1", 7, platform::Parity::kEven, 1},
              {"8N1", 8, platform::Parity::kNone, 1},
              {"8o2", 8, platform::Parity::kOdd, 2},
              {"5n1", 5, platform::Parity::kNone, 1}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    const auto settings = ParseFraming(c.text, 2400);
    // Stops the test on an empty result, since the checks below read through the optional.
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->speed, 2400u);
    EXPECT_EQ(settings->data_bits, c.data_bits);
    EXPECT_EQ(settings->parity, c.parity);
    EXPECT_EQ(settings->stop_bits, c.stop_bits);
  }
  // Data bits outside 5 to 8, an unknown parity letter, three stop bits, a missing part, or
  // anything before, between or after the three characters.
  for (const char* bad : {"", "7E", "9E1", "4N1", "7X1", "7E3", "7E1 ", " 7E1", "7-E-1"}) {
    EXPECT_FALSE(ParseFraming(bad, 1200).has_value()) << bad;
  }
}

using Answers = std::vector<TapAnswer>;

TapAnswer Line(const std::string& text) { return {TapAnswer::kLine, text}; }
const TapAnswer kId{TapAnswer::kIdPrompt, {}}, kAck{TapAnswer::kAck, {}}, kNak{TapAnswer::kNak, {}},
    kRs{TapAnswer::kAbandon, {}}, kBye{TapAnswer::kDisconnect, {}}, kGo{TapAnswer::kGoAhead, {}};

// The cuts must be rising positions within the text. One parser takes all the pieces and adds to
// one list, so an answer split by a cut has to be completed from what the parser remembers.
Answers FeedInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  TapAnswerParser parser;
  Answers answers;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    parser.Feed(std::string_view(bytes).substr(from, cut - from), &answers);
    from = cut;
  }
  // Feeds what is left after the last cut; with no cuts that is the whole text in one piece.
  parser.Feed(std::string_view(bytes).substr(from), &answers);
  return answers;
}

TEST(TapAnswerParserTest, AnswersAreTheSameInWhateverPiecesTheyCome) {
  const struct {
    const char* what;
    // Rows with a NUL byte use the s suffix, as a plain literal would end at that byte when turned
    // into a string.
    std::string bytes;
    // With the parity bit dropped, c9 c4 bd becomes 49 44 3d, which is "ID=", and 86 8d becomes
    // ACK and CR. The prompt counts at once, without a line end, but only where a line begins.
    Answers answers;
  } cases[] = {
      {"the prompt", "ID=", {kId}},
      {"the prompt after line noise and line ends", "\r\n\x00ID=\r"s, {kId}},
      {"logon accepted", "110 1.8\r\x06\r\x1b[p\r", {Line("110 1.8"), kAck, kGo}},
      {"extra lines before the answer", "110 1.8\r\n111 Hello\r\n\r\n\x06\r", {Line("110 1.8"), Line("111 Hello"), kAck}},
      {"a page accepted", "211 Page(s) Sent Successfully\r\x06\r", {Line("211 Page(s) Sent Successfully"), kAck}},
      {"a block to send again", "\x15\r", {kNak}},
      {"a page abandoned", "507 Invalid pager ID\r\x1e\r", {Line("507 Invalid pager ID"), kRs}},
      {"the terminal ends the call", "115 Goodbye\r\x1b\x04\r", {Line("115 Goodbye"), kBye}},
      {"an answer ends the text before it", "abc\x06" "def\r", {Line("abc"), kAck, Line("def")}},
      {"a parity bit is dropped", "\xc9\xc4\xbd\x86\x8d", {kId, kAck}},
      {"a response line is no prompt", "512 ID=7 refused\r", {Line("512 ID=7 refused")}},
      {"other control characters are dropped", "x\x00y\x07z\x7f\r"s, {Line("xyz")}},
      {"a lone escape is dropped", "\x1bQ\r\x1b[x\r\x1b\x1b\x04", {Line("Q"), Line("x"), kBye}},
      {"modem words", "ATDT5551234\r\r\nCONNECT 1200\r\n", {Line("ATDT5551234"), Line("CONNECT 1200")}},
      {"a long line comes in pieces", std::string(300, 'w') + "\r",
       {Line(std::string(kTapLongestLine, 'w')), Line(std::string(300 - kTapLongestLine, 'w'))}},
      {"nothing but line ends", "\r\n\r\n\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FeedInPieces(c.bytes, {}), c.answers);
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < c.bytes.size(); ++i) every.push_back(i);
    // One byte at a time, so ESC EOT and "ID=" are met in every unfinished state. The loop below
    // then tries each single cut, with longer pieces on both sides.
    EXPECT_EQ(FeedInPieces(c.bytes, every), c.answers);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) EXPECT_EQ(FeedInPieces(c.bytes, {cut}), c.answers) << cut;
  }
}

TEST(TapAnswerParserTest, ResponseCodesAndModemWords) {
  EXPECT_EQ(ResponseCode("211 Page(s) Sent Successfully"), 211);
  EXPECT_EQ(ResponseCode("110"), 110);
  // A code is exactly three digits at the start, followed by a space or the end of the line.
  for (const char* none : {"21", "2111", "abc", "211x", " 211", ""}) EXPECT_FALSE(ResponseCode(none)) << none;

  const struct {
    const char* line;
    ModemWord word;
  } words[] = {
      {"OK", ModemWord::kOk},
      {"OK  ", ModemWord::kOk},
      {"CONNECT", ModemWord::kConnect},
      {"CONNECT 1200", ModemWord::kConnect},
      {"CONNECT 9600/ARQ", ModemWord::kConnect},
      {"CONNECT/REL", ModemWord::kConnect},
      {"CONNECTED", ModemWord::kOther},
      {"RING", ModemWord::kRing},
      {"NO CARRIER", ModemWord::kNoCarrier},
      {"ERROR", ModemWord::kError},
      {"NO DIALTONE", ModemWord::kNoDialtone},
      {"NO DIAL TONE", ModemWord::kNoDialtone},
      {"BUSY", ModemWord::kBusy},
      {"NO ANSWER", ModemWord::kNoAnswer},
      {"ATDT5551234", ModemWord::kOther},
      {"ok", ModemWord::kOther},
      {"211 OK", ModemWord::kOther},
  };
  // Spaces at the end do not matter, but capitals do: "ok" is no answer. CONNECT may be followed
  // by a space or a slash, so "CONNECTED" does not pass for it.
  for (const auto& w : words) EXPECT_EQ(ClassifyModemLine(w.line), w.word) << w.line;
}

// The pages of a call: what the terminal said to each decides it; a page it
// never decided takes how the call ended.
TEST(TapResultsTest, EachPageOfACallGetsItsReport) {
  using Answer = CallReport::Answer;
  TapCallResult call;
  // One page for each outcome: accepted, refused, not taken after its tries, and not sent. The
  // strings at the end are what the reports below repeat as their words.
  call.pages = {{TapPageOutcome::kAccepted, {"211 Sent"}, "211 Sent / ACK"},
                {TapPageOutcome::kRefused, {"507 Invalid Pager ID"}, "507 Invalid Pager ID / RS"},
                {TapPageOutcome::kNotTaken, {}, "NAK"},
                {TapPageOutcome::kNotSent, {}, ""}};
  call.end = TapCallEnd::kHungUp;
  call.step = kTapStepPage;
  call.heard = "NO CARRIER";
  const struct {
    std::size_t page;
    Answer answer;
    Cause stop;
    const char* command;
    const char* words;
  } pages[] = {
      {0, Answer::kTaken, Cause::kNone, "", ""},
      {1, Answer::kRefused, Cause::kNone, "page", "507 Invalid Pager ID / RS"},
      {2, Answer::kNone, Cause::kServerWords, "page", "NAK"},
      {3, Answer::kNone, Cause::kServerWords, "page", "NO CARRIER"},
      {9, Answer::kNone, Cause::kServerWords, "page", "NO CARRIER"},  // one the result has no room for
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    // Page 2 keeps its own "NAK" although the call ended later with "NO CARRIER"; page 3 has no
    // answer of its own and takes the call's step and words.
    const CallReport report = TapPageReport(call, p.page);
    EXPECT_EQ(report.answer, p.answer);
    EXPECT_EQ(report.stop, p.stop);
    EXPECT_EQ(report.command, p.command);
    EXPECT_EQ(report.words, p.words);
  }

  const struct {
    TapCallEnd end;
    const char* step;
    // What was heard also decides the cause: with no prompt, an empty text means no reply, while
    // "NO NUMBER" means a reply that was not understood. After an abort the text is left out of
    // the report.
    const char* heard;
    Cause stop;
    const char* command;
    const char* words;
    std::optional<int> error;
  } ends[] = {
      {TapCallEnd::kPortUnavailable, "", "", Cause::kPortNotOpened, "", "", MErrComPort},
      {TapCallEnd::kLineRefused, "", "", Cause::kLineRefused, "", "", MErrTapLineRefused},
      {TapCallEnd::kLineFailed, "logon", "", Cause::kPortFailed, "logon", "", MErrTapPortFailed},
      {TapCallEnd::kBusy, "dial", "BUSY", Cause::kServerWords, "dial", "BUSY", MErrTapBusy},
      {TapCallEnd::kNoPrompt, "CR", "", Cause::kNoReply, "CR", "", MErrTapNoPrompt},
      {TapCallEnd::kNoPrompt, "CR", "NO NUMBER", Cause::kUnclearReply, "CR", "NO NUMBER", MErrTapNoPrompt},
      {TapCallEnd::kAborted, "page", "ACK", Cause::kAborted, "page", "", MErrAborted},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(::testing::Message() << "end " << static_cast<int>(e.end) << " at " << e.step);
    TapCallResult ended;
    // The page keeps its default state, with no answer from the terminal, so everything in its
    // report comes from how the call ended.
    ended.pages.resize(1);
    ended.end = e.end;
    ended.step = e.step;
    ended.heard = e.heard;
    const CallReport report = TapPageReport(ended, 0);
    EXPECT_EQ(report.answer, Answer::kNone);
    EXPECT_EQ(report.stop, e.stop);
    EXPECT_EQ(report.command, e.command);
    EXPECT_EQ(report.words, e.words);
    EXPECT_EQ(TapEndError(e.end), e.error);
  }
  // A call that ran to its end has no error of its own, whatever became of its single pages.
  EXPECT_EQ(TapEndError(TapCallEnd::kCompleted), std::nullopt);

  // A refused logon refuses every page of the call for good: the same
  // password would only be refused again.
  TapCallResult refused;
  refused.pages.resize(2);
  refused.end = TapCallEnd::kLogonRefused;
  refused.step = "logon";
  refused.heard = "ESC EOT";
  for (std::size_t i = 0; i < 2; ++i) {
    // Goes one step further than the reports above, to the verdict, since that is where a refused
    // logon turns into a refusal for good.
    const PageVerdict verdict = CallVerdict(TapPageReport(refused, i));
    EXPECT_EQ(verdict.outcome, Outcome::kRefusedPermanent);
    EXPECT_EQ(verdict.cause, Cause::kLogonRefused);
    EXPECT_EQ(verdict.command, "logon");
    EXPECT_EQ(verdict.words, "ESC EOT");
  }
  EXPECT_EQ(TapEndError(TapCallEnd::kLogonRefused), MErrTapLogonRefused);
}

}  // namespace
}  // namespace testing
}  // namespace velqo
