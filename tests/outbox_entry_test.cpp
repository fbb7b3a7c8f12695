// The file of one outbox entry: what is written, that it reads back whole,
// and that a damaged, truncated or newer file is refused. And when a page is
// due again.
#include <gtest/gtest.h>

#include <string>

#include "outbox/outbox_entry.h"
#include "outbox/retry_schedule.h"

namespace velqo::testing {
namespace {

OutboxEntry Sample() {
  OutboxEntry entry;
  entry.route = "snpp";
  entry.pager_id = " 1002";
  entry.part = "2/3";
  entry.created = 1700000000;
  entry.tries = 2;
  entry.due = 1700000300;
  entry.state = EntryState::kUnknown;
  entry.last = {Outcome::kRefusedTemporary, Cause::kServerWords, "PAGE", "450 Try \\later"};
  entry.values.Put("host", "pager.example");
  entry.values.Put("text", std::string("\x8f\xe0\xa8\xa2\xa5\xe2 = ok\r\n\0end", 17));
  entry.values.Put("password", std::string("\x01sealed\xff", 8), true);
  entry.values.PutNumber("port", 444);
  entry.key_tag = "3f9c0a11d2e4b5c6";
  return entry;
}

void ExpectSame(const OutboxEntry& a, const OutboxEntry& b) {
  EXPECT_EQ(a.route, b.route);
  EXPECT_EQ(a.pager_id, b.pager_id);
  EXPECT_EQ(a.part, b.part);
  EXPECT_EQ(a.created, b.created);
  EXPECT_EQ(a.tries, b.tries);
  EXPECT_EQ(a.due, b.due);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.last.outcome, b.last.outcome);
  EXPECT_EQ(a.last.cause, b.last.cause);
  EXPECT_EQ(a.last.command, b.last.command);
  EXPECT_EQ(a.last.words, b.last.words);
  EXPECT_TRUE(a.values == b.values);
  EXPECT_EQ(a.flight, b.flight);
  EXPECT_EQ(a.key_tag, b.key_tag);
}

TEST(OutboxEntryTest, AnEntryIsPrintableTextThatReadsBackWhole) {
  const std::string text = EncodeEntry(Sample());
  EXPECT_EQ(text,
            "velqo-outbox 2\n"
            "route=snpp\n"
            "pager= 1002\n"
            "part=2/3\n"
            "created=1700000000\n"
            "tries=2\n"
            "due=1700000300\n"
            "state=unknown\n"
            "outcome=refused-temporary\n"
            "cause=server\n"
            "command=PAGE\n"
            "words=450 Try \\x5clater\n"
            "value.host=pager.example\n"
            "value.text=\\x8f\\xe0\\xa8\\xa2\\xa5\\xe2 = ok\\x0d\\x0a\\x00end\n"
            "sealed.password=017365616c6564ff\n"
            "value.port=444\n"
            "key=3f9c0a11d2e4b5c6\n"
            "end\n");

  EntryProblem problem = EntryProblem::kDamaged;
  const std::optional<OutboxEntry> back = DecodeEntry(text, &problem);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(problem, EntryProblem::kNone);
  ExpectSame(*back, Sample());
  // Written again, it is the same text.
  EXPECT_EQ(EncodeEntry(*back), text);

  // A page in flight names the record of the run that sends it.
  OutboxEntry flying = Sample();
  flying.state = EntryState::kInFlight;
  flying.flight = ".flight-0123456789abcdef";
  const std::string flying_text = EncodeEntry(flying);
  EXPECT_NE(flying_text.find("\nstate=in-flight\n"), std::string::npos);
  EXPECT_NE(flying_text.find("\nflight=.flight-0123456789abcdef\n"), std::string::npos);
  ExpectSame(*DecodeEntry(flying_text, &problem), flying);

  // An entry of the version before, which had neither, still reads; one
  // that needs neither is written so, for earlier builds to read.
  std::string older = text;
  older.replace(0, std::string("velqo-outbox 2").size(), "velqo-outbox 1");
  older.erase(older.find("key="), std::string("key=3f9c0a11d2e4b5c6\n").size());
  OutboxEntry expected = Sample();
  expected.key_tag.clear();
  ExpectSame(*DecodeEntry(older, &problem), expected);
  EXPECT_EQ(EncodeEntry(expected), older);
}

TEST(OutboxEntryTest, DamagedTruncatedAndNewerFilesAreRefused) {
  const std::string good = EncodeEntry(Sample());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* name;
    std::string text;
    EntryProblem problem;
  } cases[] = {
      {"empty", "", EntryProblem::kDamaged},
      {"a newer version", replaced("velqo-outbox 2", "velqo-outbox 3"), EntryProblem::kNewer},
      {"a much newer version", replaced("velqo-outbox 2", "velqo-outbox 37"), EntryProblem::kNewer},
      {"another format", replaced("velqo-outbox 2", "velqo-inbox 2"), EntryProblem::kDamaged},
      {"no version", replaced("velqo-outbox 2", "velqo-outbox x"), EntryProblem::kDamaged},
      {"no end line", good.substr(0, good.size() - 4), EntryProblem::kDamaged},
      {"a last line cut", good.substr(0, good.size() - 1), EntryProblem::kDamaged},
      {"an unknown name", replaced("tries=2", "retries=2"), EntryProblem::kDamaged},
      {"a name twice", replaced("tries=2\n", "tries=2\ntries=3\n"), EntryProblem::kDamaged},
      {"a line without a value", replaced("tries=2", "tries"), EntryProblem::kDamaged},
      {"a required line missing", replaced("due=1700000300\n", ""), EntryProblem::kDamaged},
      {"a number that is none", replaced("tries=2", "tries=two"), EntryProblem::kDamaged},
      {"a negative time", replaced("due=1700000300", "due=-5"), EntryProblem::kDamaged},
      {"an unknown state", replaced("state=unknown", "state=lost"), EntryProblem::kDamaged},
      {"a broken escape", replaced("\\x5c", "\\x5"), EntryProblem::kDamaged},
      {"a raw byte", replaced("pager.example", "pager\x01.example"), EntryProblem::kDamaged},
      {"sealed bytes that are no hex", replaced("sealed.password=01", "sealed.password=0z"), EntryProblem::kDamaged},
      {"an empty route", replaced("route=snpp", "route="), EntryProblem::kDamaged},
      {"a value without a name", replaced("value.host", "value."), EntryProblem::kDamaged},
      {"version 0", replaced("velqo-outbox 2", "velqo-outbox 0"), EntryProblem::kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntryProblem problem = EntryProblem::kNone;
    EXPECT_FALSE(DecodeEntry(c.text, &problem).has_value());
    EXPECT_EQ(problem, c.problem);
  }
  // Cut at any byte, it never reads as an entry.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    EntryProblem problem = EntryProblem::kNone;
    EXPECT_FALSE(DecodeEntry(good.substr(0, cut), &problem).has_value()) << cut;
  }
  // A file edited with CR LF line ends still reads.
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EntryProblem problem = EntryProblem::kDamaged;
  EXPECT_TRUE(DecodeEntry(crlf, &problem).has_value());
}

TEST(RetryScheduleTest, TriesAreSpacedOutAndGivenUpAfterTheLimit) {
  const int64_t minute = 60;
  EXPECT_EQ(RetryDelaySeconds(1), 1 * minute);
  EXPECT_EQ(RetryDelaySeconds(2), 5 * minute);
  EXPECT_EQ(RetryDelaySeconds(3), 15 * minute);
  EXPECT_EQ(RetryDelaySeconds(4), 60 * minute);
  EXPECT_EQ(RetryDelaySeconds(40), 60 * minute);
  EXPECT_FALSE(GivesUp(0, 24 * 3600, 24));
  EXPECT_TRUE(GivesUp(0, 24 * 3600 + 1, 24));
  EXPECT_TRUE(GivesUp(0, 3601, 1));
}

}  // namespace
}  // namespace velqo::testing
