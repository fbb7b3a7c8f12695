/*
 * Feeds small answer texts to the script parser and checks what comes out: answers in the order
 * written, each with its kind, number, text and line; errors that name the refused line; and notes
 * on characters lost in the conversion to code page 866. A script is built by one Parse call, in
 * most tests through a helper that expects no error, and is then used up from the front with Take,
 * while Left and Empty tell what remains. Each test makes its own script, so no state passes
 * between them.
 */
#include "answer_script.h"

#include <gtest/gtest.h>

namespace velqo::host {
namespace {

// EXPECT is used here because gtest's fatal ASSERT can only stand in a function that returns void.
// A parse error is therefore reported with its message and the test goes on with whatever script
// came back.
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
  // Ten lines went in; the comment and the empty line give no answer, so eight remain. ASSERT ends
  // the test here if there are fewer, before Take is called on them.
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
  // Leaving a menu keeps the kind kMenu and is told by index -1, while a bare "esc" has a kind of
  // its own.
  EXPECT_EQ(a.index, -1);
  EXPECT_EQ(script.Take().kind, Answer::kEsc);
  EXPECT_TRUE(script.Empty());
}

// One blank after the item number parts it from the text and all that follows belongs to the text:
// three blanks after "set 4" leave two.
TEST(AnswerScriptTest, SetKeepsItsTextAsWrittenInCodePage866) {
  struct Case {
    std::string line, text;
  } cases[] = {
      {"set 4   two leading blanks and a trailing one ", "  two leading blanks and a trailing one "},
      {"set 4 ", ""},
      {"set 4", ""},
      {"set 4 # not a comment", "# not a comment"},
      {"set 4 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\x8f\xe0\xa8\xa2\xa5\xe2"},  // "Привет"
      {"set 4 a\rb\x1b[2J\x07 ", "a\rb\x1b[2J\x07 "},  // every byte but a zero one, as given
      {"set 4 ends in CR CR\r\r", "ends in CR CR\r"},  // only the one before the line end goes
      {"set 2 \xff\xfe", "\xff\xfe"},                  // not UTF-8: taken as code page 866 bytes
  };
  for (const Case& c : cases) {
    AnswerScript script = ParseOk(c.line + "\n");
    ASSERT_EQ(script.Left(), 1u) << c.line;
    EXPECT_EQ(script.Next().text, c.text) << c.line;
  }
}

TEST(AnswerScriptTest, RefusesLinesThatAreNoAnswer) {
  // The strings with a zero byte are given their length, since a string made from the bare literal
  // would end at that byte and the case would test nothing.
  const std::string lines[] = {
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
      std::string("set 2 ab\0cd", 11),  // a zero byte would cut the text
      std::string("set 2 \0", 7),
  };
  for (const std::string& line : lines) {
    std::optional<ScriptError> error;
    AnswerScript::Parse("menu 0\n" + line + "\n", &error);
    ASSERT_TRUE(error.has_value()) << line;
    EXPECT_EQ(error->line, 2) << line;
    EXPECT_FALSE(error->message.empty());
  }
}

TEST(AnswerScriptTest, LinesOfWhiteSpaceAloneAreSkipped) {
  // "\r\r" is what a CR CR LF line end leaves.
  for (const char* blank : {"", "\r", "\r\r", "\v", "\f", " \t\v\f\r ", "\t# comment"}) {
    AnswerScript script = ParseOk(std::string("\xef\xbb\xbfmenu 0\n") + blank + "\npress 39");
    ASSERT_EQ(script.Left(), 2u) << blank;
    EXPECT_EQ(script.Take().kind, Answer::kMenu);
    const Answer press = script.Take();
    EXPECT_EQ(press.index, 39);
    EXPECT_EQ(press.line, 3);
  }
  AnswerScript words = ParseOk("check\v30\f1\n");
  EXPECT_EQ(words.Next().value, 1);
}

TEST(AnswerScriptTest, ACharacterThatCodePage866LacksBecomesAQuestionMarkAndIsNoted) {
  std::vector<std::string> notes;
  std::optional<ScriptError> error;
  // The literal is split before the 5 because a hex escape takes in every hex digit that follows
  // it.
  AnswerScript script = AnswerScript::Parse("menu 0\nset 28 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x82\xac" "5\n",
                                            &error, [&](const std::string& note) { notes.push_back(note); });
  ASSERT_FALSE(error.has_value());
  script.Take();
  EXPECT_EQ(script.Take().text, "\x8f\xe0\xa8\xa2\xa5\xe2 ?5");
  EXPECT_EQ(notes, std::vector<std::string>{"answers line 2: 1 character that code page 866 lacks became \"?\""});
}

TEST(AnswerScriptTest, AnAnswerIsDescribedByItsVerbAndNumbersAlone) {
  AnswerScript script = ParseOk("menu 2\nmenu esc\nset 20 hunter2\ncheck 30 1\nradio 36\npress 38\nesc\nbutton 1\n");
  std::vector<std::string> described;
  while (!script.Empty()) described.push_back(script.Take().Describe());
  // The text of a set answer is left out, "set 20 hunter2" becoming "set 20", so a typed password
  // does not show in a description.
  EXPECT_EQ(described, (std::vector<std::string>{"menu 2", "menu esc", "set 20", "check 30 1", "radio 36",
                                                 "press 38", "esc", "button 1"}));
}

}  // namespace
}  // namespace velqo::host
