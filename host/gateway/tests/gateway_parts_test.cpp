// The gateway's pure parts and its book of pages: the webhook's text, the
// API's requests, the callers' limit, and the journal read back as a crash
// leaves it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "alert_text.h"
#include "gateway_config.h"
#include "page_api.h"
#include "page_book.h"
#include "rate_limit.h"

namespace velqo::gateway {
namespace {

// Two alerts are firing and one is resolved, the counts that a case below expects. The host is
// only among the common labels, not the group's.
const char kNotification[] = R"({"version": "4", "status": "firing", "receiver": "pagers",
  "groupLabels": {"alertname": "DiskFull"},
  "commonLabels": {"alertname": "DiskFull", "host": "db1"},
  "commonAnnotations": {"summary": "Disk full on db1"},
  "alerts": [{"status": "firing"}, {"status": "firing"}, {"status": "resolved"}]})";

TEST(AlertText, PlaceholdersFromTheNotification) {
  struct Case {
    const char* template_text;
    const char* text;
  };
  // Blanks inside the braces do not matter, and a label or annotation that the notification lacks
  // gives empty text and no error.
  const Case cases[] = {
      {kDefaultAlertTemplate, "[firing] DiskFull: Disk full on db1"},
      {"{{ groupLabels.alertname }} on {{commonLabels.host}}", "DiskFull on db1"},
      {"{{alerts.firing}} firing, {{alerts.resolved}} resolved", "2 firing, 1 resolved"},
      {"[{{commonLabels.missing}}]{{commonAnnotations.none}}", "[]"},
      {"no placeholders", "no placeholders"},
  };
  for (const Case& test : cases) {
    // 511 is far longer than any text here, so nothing is cut in these cases.
    const AlertText text = AlertPageText(kNotification, test.template_text, 511);
    EXPECT_EQ(text.error, "") << test.template_text;
    EXPECT_EQ(text.text, test.text) << test.template_text;
  }
  // Cut at so many characters, never inside one.
  EXPECT_EQ(AlertPageText(R"({"version":"4","status":"firing","alerts":[],"commonAnnotations":{"summary":"ааааа"}})",
                          "{{commonAnnotations.summary}}", 3)
                .text,
            "ааа");
}

TEST(AlertText, WhatIsNoNotificationOrNoTemplate) {
  // In turn: nothing at all, JSON that is no object, another version, no status, and no alerts.
  // Each must give an error and not an empty page.
  for (const char* body : {"", "[]", "{\"version\": \"3\", \"status\": \"firing\", \"alerts\": []}",
                           "{\"version\": \"4\", \"alerts\": []}", "{\"version\": \"4\", \"status\": \"x\"}"}) {
    EXPECT_NE(AlertPageText(body, kDefaultAlertTemplate, 511).error, "") << body;
  }
  EXPECT_FALSE(TemplateProblem(kDefaultAlertTemplate));
  // A placeholder left open, a group that does not exist, a group without a key, and a count that
  // is neither firing nor resolved. Such templates are found without any notification at hand.
  for (const char* bad : {"{{status", "{{labels.x}}", "{{commonLabels.}}", "{{alerts.total}}"}) {
    EXPECT_TRUE(TemplateProblem(bad)) << bad;
  }
}

// Each body that fails has one mistake, and the message must match in full, as it names the field
// at fault.
TEST(PageApi, Requests) {
  struct Case {
    const char* body;
    const char* error;  // "" for a request
  };
  // A single id may stand as a plain text, and a null subject counts as left out. A number is
  // refused as an id, even one that looks right.
  const Case cases[] = {
      {R"({"to": ["1001", "1002"], "text": "x", "route": "snpp", "subject": "s"})", ""},
      {R"({"to": "1001", "text": "x", "subject": null})", ""},
      {R"({"to": ["1001"], "text": "x")", "the body is no JSON"},
      {R"(["1001"])", "the body is no JSON object"},
      {R"({"text": "x"})", "\"to\" is missing"},
      {R"({"to": [], "text": "x"})", "\"to\" holds no pager id"},
      {R"({"to": [1001], "text": "x"})", "\"to\" must hold pager ids as texts"},
      {R"({"to": ["1001"]})", "\"text\" must be a text"},
      {R"({"to": ["1001"], "text": "x", "route": 5})", "\"route\" must be a text"},
      {R"({"to": ["1001"], "text": "x", "priority": 1})", "unknown field \"priority\" (to, text, route, subject)"},
  };
  for (const Case& test : cases) EXPECT_EQ(ParsePageRequest(test.body).error, test.error) << test.body;
  // Depends on the first case being the full request, with two ids, a route and a subject.
  const ParsedPageRequest good = ParsePageRequest(cases[0].body);
  EXPECT_EQ(good.request.pager_ids, (std::vector<std::string>{"1001", "1002"}));
  EXPECT_EQ(good.request.route, "snpp");
  EXPECT_EQ(good.request.subject, "s");
  // The byte FF cannot occur in UTF-8, so the answer must hold U+FFFD, the bytes EF BF BD, in its
  // place to remain valid JSON. The time 1700000000 is 2023-11-14T22:13:20Z.
  PageRecord record{"ab12", "1001", "snpp", "accepted", "250 \xff OK", 1, 1700000000};
  EXPECT_EQ(RecordAnswer(record),
            R"({"id":"ab12","route":"snpp","state":"accepted","to":"1001","tries":1,"updated":"2023-11-14T22:13:20Z",)"
            R"("words":"250 )" "\xEF\xBF\xBD" R"( OK"})");
}

// The last argument is the time in milliseconds, given by the test, so nothing here waits.
TEST(RateLimit, AWholeRequestFitsOrNothingIsCounted) {
  RateLimit limit(60);
  // 50 of the 60 are taken; 11 more would make 61 and are refused, while 10 make exactly 60.
  EXPECT_TRUE(limit.Take("a", 50, 0));
  EXPECT_FALSE(limit.Take("a", 11, 0));  // refused whole
  EXPECT_TRUE(limit.Take("a", 10, 0));   // what was refused was not counted
  // Half a second brings back half a page, too little for one; at 1000 ms a whole one is there.
  EXPECT_FALSE(limit.Take("a", 1, 500));
  EXPECT_TRUE(limit.Take("a", 1, 1000));  // a page a second comes back
  EXPECT_TRUE(limit.Take("b", 60, 1000));  // each caller its own
  // A minute after the last page was taken, all 60 are back.
  EXPECT_TRUE(limit.Take("a", 60, 61000));
  // A limit of 0 means no limit.
  RateLimit off(0);
  EXPECT_TRUE(off.Take("a", 1000000, 0));
}

// Gives each test an empty folder of its own, removed afterwards, so no journal carries over from
// one test to another.
class PageBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char name[] = "/tmp/velqo-book-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string folder_;
};

TEST_F(PageBookTest, ReadBackAsACrashLeavesIt) {
  std::string why;
  {
    // This book is gone at the end of the block, so the one opened later knows only what the
    // folder holds.
    PageBook book;
    ASSERT_TRUE(book.Open(folder_, &why)) << why;
    BookPage one{{"id1", "1001", "snpp", "queued", "", 0, 100}, {"a.page", "b.page"}};
    BookPage two{{"id2", "1002", "tap", "queued", "", 0, 100}, {"c.page"}};
    ASSERT_TRUE(book.Taken({one, two}));
    // The words hold a tab, which also parts the fields in the journal line written below, so it
    // must come back as part of the words.
    book.Update({"id1", "1001", "snpp", "accepted", "250 Message\tSent", 1, 200});
    book.Update({"id2", "1002", "tap", "waiting", "no carrier", 1, 200});
  }
  // A line cut short by the crash is left out.
  std::ofstream(folder_ + "/pages.journal", std::ios::app) << "S\tid2\trefused\t2\t3";
  // Opens the same folder again; the cut line at the journal's end must not make this fail.
  PageBook book;
  ASSERT_TRUE(book.Open(folder_, &why)) << why;
  const std::optional<PageRecord> one = book.Find("id1");
  ASSERT_TRUE(one);
  EXPECT_EQ((std::tuple{one->state, one->words, one->tries, one->updated}),
            (std::tuple{std::string("accepted"), std::string("250 Message\tSent"), 1, int64_t{200}}));
  // The cut line said "refused"; had it been taken, the state would not be the earlier "waiting".
  EXPECT_EQ(book.Find("id2")->state, "waiting");
  // Without arguments, Open gives the pages that are not yet final, with their entries. The
  // accepted id1 is final and so is missing here.
  const std::vector<BookPage> open = book.Open();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].entries, std::vector<std::string>{"c.page"});
  EXPECT_FALSE(book.Find("id3"));
}

TEST_F(PageBookTest, AFinalPageIsKeptSevenDays) {
  std::string why;
  PageBook book;
  ASSERT_TRUE(book.Open(folder_, &why)) << why;
  // Both pages start at time 0; only "done" then gets a final state, at time 1000.
  ASSERT_TRUE(book.Taken({{{"done", "1", "snpp", "queued", "", 0, 0}, {"x.page"}},
                          {{"open", "2", "snpp", "queued", "", 0, 0}, {"y.page"}}}));
  book.Update({"done", "1", "snpp", "sent", "", 1, 1000});
  // Exactly kKeptSeconds after its last update the page is still kept; one second later, below, it
  // goes.
  book.Prune(1000 + kKeptSeconds);
  EXPECT_TRUE(book.Find("done"));
  book.Prune(1001 + kKeptSeconds);
  EXPECT_FALSE(book.Find("done"));
  EXPECT_TRUE(book.Find("open"));  // however old, until it is final
}

}  // namespace
}  // namespace velqo::gateway
