/*
 * Feeds small scripts to AnswerScript::Parse and checks the queue of answers that comes out: kind,
 * number, text and source line, in script order. Accepted scripts go through one helper that also
 * checks that no error was set, while refused ones call Parse directly and look at the error's
 * line and message. Texts are expected in code page 866 although the script is UTF-8.
 */
#include "answer_script.h"

#include <gtest/gtest.h>

namespace velqo::host {
namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns the script.
AnswerScript ParseOk(const std::string& text) {
  std::optional<ScriptError> error;
  AnswerScript script = AnswerScript::Parse(text, &error);
  EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
  return script;
}

TEST(AnswerScriptTest, ReadsEveryKindOfAnswerInOrder) {
  AnswerScript script = ParseOk(
      "# a page for the night shift\n"
      "menu 0\n"
      "\n"
      "set 2 1234, 5678\r\n"
      "check 30 0\n"
      "radio 36\n"
      "press 38\n"
      "button 1\n"
      "menu esc\n"
      "esc\n");
  // Ten lines go in; the comment and the blank line give no answer, so eight remain.
  ASSERT_EQ(script.Left(), 8u);
  Answer a = script.Take();
  EXPECT_EQ(a.kind, Answer::kMenu);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(a.line, 2);
  a = script.Take();
  EXPECT_EQ(a.kind, Answer::kSet);
  EXPECT_EQ(a.index, 2);
  EXPECT_EQ(a.text, "1234, 5678");  // the line end's carriage return is not text
  a = script.Take();
  EXPECT_EQ(a.kind, Answer::kCheck);
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(script.Take().kind, Answer::kRadio);
  a = script.Take();
  EXPECT_EQ(a.kind, Answer::kPress);
  EXPECT_EQ(a.index, 38);
  EXPECT_EQ(script.Take().index, 1);
  a = script.Take();
  EXPECT_EQ(a.kind, Answer::kMenu);
  // "menu esc" stays a menu answer with index -1; a bare "esc" is a kind of its own.
  EXPECT_EQ(a.index, -1);
  EXPECT_EQ(script.Take().kind, Answer::kEsc);
  EXPECT_TRUE(script.Empty());
}

TEST(AnswerScriptTest, SetKeepsItsTextAsWrittenInCodePage866) {
  struct Case {
    std::string line, text;
  } cases[] = {
      {"set 4   two leading blanks and a trailing one ", "  two leading blanks and a trailing one "},
      {"set 4 ", ""},
      {"set 4", ""},
      {"set 4 # not a comment", "# not a comment"},
      {"set 4 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\x8f\xe0\xa8\xa2\xa5\xe2"},  // "Привет"
  };
  for (const Case& c : cases) {
    AnswerScript script = ParseOk(c.line + "\n");
    ASSERT_EQ(script.Left(), 1u) << c.line;
    EXPECT_EQ(script.Next().text, c.text) << c.line;
  }
}

TEST(AnswerScriptTest, RefusesLinesThatAreNoAnswer) {
  const char* lines[] = {
      "prss 38",        // unknown verb
      "press",          // no number
      "press -1",       // no sign
      "press 3 4",      // one number only
      "menu",           // no choice
      "menu first",     // neither number nor esc
      "check 30",       // no state
      "check 30 2",     // states are 0 and 1
      "set x text",     // no item number
      "esc now",        // esc stands alone
      "set 2 \xff\xfe",  // not UTF-8
      "set 2 \xe2\x82\xac",  // the euro sign is not in code page 866
  };
  for (const char* line : lines) {
    std::optional<ScriptError> error;
    AnswerScript::Parse(std::string("menu 0\n") + line + "\n", &error);
    ASSERT_TRUE(error.has_value()) << line;
    EXPECT_EQ(error->line, 2) << line;
    EXPECT_FALSE(error->message.empty());
  }
}

}  // namespace
}  // namespace velqo::host
