// The smaller parts of the host: code page conversion, the error output,
// capped reading, the editor's file, the dialog's focus and radio groups, the
// line editor, the options, the language files and the transcript.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "capped_read.h"
#include "command_line/command_words.h"
#include "cp866_text.h"
#include "dialog_model.h"
#include "editor_document.h"
#include "error_output.h"
#include "help_file.h"
#include "language_file.h"
#include "options.h"
#include "piped_message.h"
#include "plugin_module.h"
#include "run_report.h"
#include "support/temp_dir.h"
#include "terminal/host_words.h"
#include "terminal/line_edit.h"
#include "transcript.h"

namespace velqo::host {
namespace {

// The same word in both encodings, twelve bytes in UTF-8 and six in code page 866; the tests below
// use the pair as input and as expected output.
const std::string kPrivetUtf8 = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
const std::string kPrivet866 = "\x8f\xe0\xa8\xa2\xa5\xe2";

TEST(CodePageTest, ConvertsBothWaysAndCp866BytesComeBackAsThemselves) {
  EXPECT_EQ(Cp866ToUtf8(kPrivet866), kPrivetUtf8);
  EXPECT_EQ(Cp866ToUtf8("\xb0\xc9\xcd"), "\xe2\x96\x91\xe2\x95\x94\xe2\x95\x90");  // ░╔═
  // Every byte stands for a character and comes back as itself.
  for (int byte = 0; byte < 256; ++byte) {
    // Going to the code point and back for all 256 values also shows that no two bytes share a
    // character, since one of them would then come back as the other.
    const std::optional<unsigned char> back = Cp866Byte(Cp866CodePoint(static_cast<unsigned char>(byte)));
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
  // A table that is wrong but reversible would pass the loop above, so one character is checked
  // against its known byte.
  EXPECT_EQ(Cp866CodePoint(0x8f), U'П');
}

TEST(CodePageTest, OutsideTextIsConvertedCharacterByCharacterOrTakenAsCp866Bytes) {
  const std::string bom = "\xef\xbb\xbf";
  // The text is judged as a whole: one sequence that is no UTF-8 makes all of it count as code
  // page 866 bytes, and nothing is then lacking. A byte order mark is removed in both cases. The
  // count is of characters, not bytes: the three-byte euro sign and a four-byte character make 2.
  struct Case {
    std::string given, cp866;
    std::size_t lacking;
  } cases[] = {
      {kPrivetUtf8, kPrivet866, 0},
      {bom + kPrivetUtf8, kPrivet866, 0},                                  // the byte order mark goes
      {kPrivetUtf8 + " \xe2\x82\xac" "5", kPrivet866 + " ?5", 1},          // "Привет €5": only the € is lost
      {"\xe2\x82\xac\xf0\x9f\x93\x9f", "??", 2},                          // €, and a character past U+FFFF
      {kPrivet866, kPrivet866, 0},                                         // no UTF-8: CP866 bytes already
      {bom + "\xff", "\xff", 0},
      {"ab\xd0", "ab\xd0", 0},                                              // cut in the middle of a letter
      {"\xc0\xaf", "\xc0\xaf", 0},                                          // an overlong "/" is no UTF-8
      {"\xed\xa0\x80", "\xed\xa0\x80", 0},                                  // nor is a surrogate half
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const OutsideText text = Cp866FromOutside(c.given);
    EXPECT_EQ(text.cp866, c.cp866) << c.given;
    EXPECT_EQ(text.lacking, c.lacking) << c.given;
  }
  EXPECT_EQ(LackingNote("notes.txt", 1), "notes.txt: 1 character that code page 866 lacks became \"?\"");
}

TEST(ErrorOutputTest, ControlsAndBytesThatAreNoUtf8NeverReachTheTerminal) {
  // A control character that is well-formed UTF-8 becomes one "?" however many bytes it has, so
  // the pair C2 9B gives one, and each stray byte gives one of its own. Tabs and line ends are
  // replaced too, which keeps a message on one line.
  struct Case {
    std::string given, shown;
  } cases[] = {
      {"\x1b]0;title\x07\x1b[2J", "?]0;title??[2J"},
      {"tab\there\nnext\r", "tab?here?next?"},
      {"\x7f\xc2\x9b" "1m\xc2\x85", "??1m?"},  // DEL, the C1 CSI and NEL
      {"caf\xe9 \x9b" "2J", "caf? ?2J"},           // raw bytes that some terminals take as C1
      {kPrivetUtf8 + " \xe2\x82\xac", kPrivetUtf8 + " \xe2\x82\xac"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.given), c.shown) << c.given;
}

TEST(ErrorOutputTest, LinesHeldWhileTheScreenIsUpComeOutInOrderAfterIt) {
  velqo::testing::TempDir dir;
  const std::string path = dir.File("stderr");
  // Text still buffered in stderr is written out before descriptor 2 is turned to the file, or it
  // would end up in the file.
  std::fflush(stderr);
  // This copy of the descriptor is the only way back to the real error output once dup2 has
  // replaced it.
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDERR_FILENO);
  HoldErrors(true);
  PrintError("first");
  PrintError("second\x1b[2J");
  // The file is read while the lines are held but compared only after descriptor 2 is restored, so
  // that nothing a failed check prints to stderr can get into it.
  const std::string while_held = velqo::testing::ReadFile(path);
  HoldErrors(false);
  PrintError("third");
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(while_held, "");
  // Held lines get the same prefix and the same replacing of controls as a line printed at once,
  // and they stand before the first line printed after the release.
  EXPECT_EQ(velqo::testing::ReadFile(path), "velqo: first\nvelqo: second?[2J\nvelqo: third\n");
}

TEST(CappedReadTest, ReadsUpToTheLimitAndSaysItWhenPassed) {
  velqo::testing::TempDir dir;
  velqo::testing::WriteFile(dir.File("fits"), std::string(1024, 'a'));
  // 1024 bytes pass and 1025 do not, so the limit itself is still allowed.
  velqo::testing::WriteFile(dir.File("over"), std::string(1025, 'a'));
  std::string error;
  EXPECT_EQ(ReadCapped(dir.File("fits"), 1024, &error), std::string(1024, 'a'));
  EXPECT_FALSE(ReadCapped(dir.File("over"), 1024, &error));
  EXPECT_NE(error.find("1024 bytes"), std::string::npos) << error;
  // A device that never ends stops at the limit.
  EXPECT_FALSE(ReadCapped("/dev/zero", kMaxReadBytes, &error));
  // The message gives the limit in the unit that suits it: "1024 bytes" above, "4 MiB" here.
  EXPECT_NE(error.find("4 MiB"), std::string::npos) << error;
  EXPECT_FALSE(ReadCapped(dir.File("missing"), 1024, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(PipedMessageTest, LineEndsBecomeBlanksTheLastGoesAndTheTextIsCut) {
  const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // UTF-8
  const std::string privet866 = "\x8f\xe0\xa8\xa2\xa5\xe2";
  // The flag "more" says that the input went on after these bytes. The text then counts as cut
  // even if it fits, and its closing line end becomes a blank like any other. Without it the last
  // line end is dropped before the length is compared, so "abcd" and a line end fit a capacity of
  // 4.
  const struct {
    const char* name;
    std::string bytes;
    bool more;
    std::size_t capacity;
    std::string cp866;
    bool cut;
  } cases[] = {
      {"LF, CR LF and CR each one blank, the last dropped", "a\nb\r\nc\rd\r\n", false, 511, "a b c d", false},
      {"only the last line end goes", "a\n\n", false, 511, "a ", false},
      {"a lone CR at the end", "a\r", false, 511, "a", false},
      {"cut to the capacity", "abcdef\n", false, 4, "abcd", true},
      {"exactly the capacity and its line end", "abcd\n", false, 4, "abcd", false},
      {"more to come: the line end is no last one", "ab\n", true, 511, "ab ", true},
      // The read ended inside a letter: the letter goes, the rest stays UTF-8.
      {"a letter cut by the read", privet.substr(0, privet.size() - 1), true, 511, privet866.substr(0, 5), true},
      {"not UTF-8: code page 866 bytes", privet866 + "\n", false, 511, privet866, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the half-letter case eleven of the twelve bytes are given: five whole letters and the
    // first byte of the sixth. If that byte stayed, the text would be no UTF-8 and all of it would
    // be taken as code page 866 bytes.
    const PipedText piped = MessageFromInput(c.bytes, c.more, c.capacity);
    EXPECT_EQ(piped.cp866, c.cp866);
    EXPECT_EQ(piped.cut, c.cut);
  }
}

TEST(EditorDocumentTest, SplitsLinesAsAnEditorShowsThem) {
  const EditorDocument doc = EditorDocument::FromContent("ab\r\n" + kPrivetUtf8 + "\n");
  // The line end after the second line opens a third, empty one, as the cursor could stand there.
  // Each line keeps its own line end, so a file with mixed ends is not evened out.
  ASSERT_EQ(doc.LineCount(), 3);
  EXPECT_EQ(doc.Line(0).text, "ab");
  EXPECT_EQ(doc.Line(0).eol, "\r\n");
  EXPECT_EQ(doc.Line(1).text, kPrivet866);
  EXPECT_EQ(doc.Line(2).text, "");
  EXPECT_EQ(doc.Line(2).eol, "");
  // Bytes that are no UTF-8 are taken as code page 866 already.
  EXPECT_EQ(EditorDocument::FromContent(kPrivet866).Line(0).text, kPrivet866);
  // A byte order mark goes; a character that code page 866 lacks becomes "?".
  std::size_t lacking = 0;
  const EditorDocument marked = EditorDocument::FromContent("\xef\xbb\xbf" + kPrivetUtf8 + " \xe2\x82\xac" "5\n", &lacking);
  EXPECT_EQ(marked.Line(0).text, kPrivet866 + " ?5");
  EXPECT_EQ(lacking, 1u);
}

TEST(EditorDocumentTest, AnswersEditorControlForTheCursorLineAndOthers) {
  EditorDocument doc = EditorDocument::FromContent("first\nsecond line\nthird");
  // Place returns a value only when it refuses, so an empty result is success. Lines and columns
  // count from 0: this puts the cursor on "second line" with columns 3 to 7 selected.
  ASSERT_FALSE(doc.Place(1, 3, 7).has_value());
  EditorLine line{};
  // Number -1 asks for the line the cursor is on.
  line.StringNumber = -1;
  ASSERT_EQ(doc.Control(ECTL_GETSTRING, &line), 1);
  EXPECT_STREQ(line.StringText, "second line");
  EXPECT_EQ(line.StringLength, 11);
  EXPECT_EQ(line.SelStart, 3);
  EXPECT_EQ(line.SelEnd, 7);
  // Clearing the struct makes the next check mean something: SelStart is 0 going in, so the -1 for
  // "no selection on this line" must have been written by Control.
  line = {};
  line.StringNumber = 0;
  ASSERT_EQ(doc.Control(ECTL_GETSTRING, &line), 1);
  EXPECT_STREQ(line.StringText, "first");
  EXPECT_EQ(line.SelStart, -1);
  // Three lines are numbered 0 to 2, so 3 is the first number past the end; it is answered with 0,
  // as an unknown command is below.
  line.StringNumber = 3;
  EXPECT_EQ(doc.Control(ECTL_GETSTRING, &line), 0);
  EditorInfo info{};
  ASSERT_EQ(doc.Control(ECTL_GETINFO, &info), 1);
  EXPECT_EQ(info.TotalLines, 3);
  EXPECT_EQ(doc.Control(99, &info), 0);
}

TEST(EditorDocumentTest, RefusesACursorOrSelectionOutsideTheText) {
  EditorDocument doc = EditorDocument::FromContent("abc\nde");
  // An end of -1 is accepted with a start inside the line. The refusals that follow are, in order,
  // a line past the last, a start past the end of "abc", an end before the start and an end past
  // the line.
  EXPECT_FALSE(doc.Place(1, 0, -1).has_value());
  EXPECT_FALSE(doc.Place(0, 3, 3).has_value());  // empty, at the end of the line
  EXPECT_TRUE(doc.Place(2, -1, -1).has_value());
  EXPECT_TRUE(doc.Place(0, 4, -1).has_value());
  EXPECT_TRUE(doc.Place(0, 2, 1).has_value());
  EXPECT_TRUE(doc.Place(0, 1, 4).has_value());
}

// The braces zero the whole item, so fields not set here, such as X2, Y2, History and Data, are
// zero or empty; the JSON comparisons further down count on that. In calls with six values the
// fifth is the selected state and the sixth the focus.
DialogItem Item(int32_t type, int x, int y, uint32_t flags = 0, int selected = 0, int focus = 0) {
  DialogItem item{};
  item.Type = type;
  item.X1 = x;
  item.Y1 = y;
  item.Flags = flags;
  item.Selected = selected;
  item.Focus = focus;
  return item;
}

TEST(DialogModelTest, RadioGroupsRunFromTheirFirstButtonToTheNextStart) {
  DialogItem items[] = {
      Item(DI_TEXT, 0, 0),
      Item(DI_RADIOBUTTON, 2, 1, DIF_GROUP, 1),  // 1..3
      Item(DI_RADIOBUTTON, 2, 2),
      Item(DI_RADIOBUTTON, 2, 3),
      Item(DI_RADIOBUTTON, 2, 4, DIF_GROUP, 1),  // 4..5
      Item(DI_RADIOBUTTON, 2, 5),
      Item(DI_BUTTON, 2, 6),
      Item(DI_RADIOBUTTON, 2, 7),  // no group flag: a group after any other item
  };
  // The result holds the first and last index of the group, both included, whichever button of it
  // was asked about: index 2 lies in 1 to 3.
  EXPECT_EQ(RadioGroup(items, 8, 2), std::make_pair(1, 3));
  EXPECT_EQ(RadioGroup(items, 8, 5), std::make_pair(4, 5));
  EXPECT_EQ(RadioGroup(items, 8, 7), std::make_pair(7, 7));
  // Choosing button 3 clears the one chosen before in its group, so one button stays selected
  // there.
  SelectRadio(items, 8, 3);
  EXPECT_EQ(items[1].Selected, 0);
  EXPECT_EQ(items[3].Selected, 1);
  EXPECT_EQ(items[4].Selected, 1);  // the other group keeps its choice
}

TEST(DialogModelTest, FocusStartsAtTheFlagAndMovesByOrderOrOnScreen) {
  DialogItem items[] = {
      Item(DI_DOUBLEBOX, 0, 0),  Item(DI_EDIT, 10, 1),        Item(DI_EDIT, 30, 1),
      Item(DI_CHECKBOX, 4, 3),   Item(DI_RADIOBUTTON, 4, 5, DIF_GROUP, 1, -1),
      Item(DI_RADIOBUTTON, 22, 5), Item(DI_BUTTON, 10, 7),    Item(DI_BUTTON, 21, 7),
  };
  // Item 4 carries the focus mark and wins over the fields before it in the list.
  EXPECT_EQ(InitialFocus(items, 8), 4);
  // With one item counted only the frame is left, which cannot take the focus, so there is no
  // start.
  EXPECT_EQ(InitialFocus(items, 1), -1);
  EXPECT_EQ(NextInOrder(items, 8, 7, +1), 1);  // wraps past the frame
  EXPECT_EQ(NextInOrder(items, 8, 1, -1), 7);
  EXPECT_EQ(NextOnScreen(items, 8, 4, Toward::kRight), 5);
  // Moving on the screen stays within the row and does not wrap, unlike moving by order: from the
  // rightmost button there is no further step.
  EXPECT_EQ(NextOnScreen(items, 8, 5, Toward::kRight), -1);
  // From column 22 the buttons on the row below stand at 10 and 21, that is 12 and 1 columns away,
  // so item 7 is taken.
  EXPECT_EQ(NextOnScreen(items, 8, 5, Toward::kDown), 7);  // the nearest column on the next row
  // From column 4 the fields on row 1 are 6 and 26 columns away, which gives item 1.
  EXPECT_EQ(NextOnScreen(items, 8, 3, Toward::kUp), 1);
  EXPECT_EQ(NextOnScreen(items, 8, 1, Toward::kUp), -1);
}

TEST(LineEditTest, HoldsAtMost511CharactersAndScrollsToTheCursor) {
  LineEdit edit(std::string(510, 'a'));
  // The text has 510 characters, so one more fills it and the next is refused without changing it.
  // Set does not refuse a text that is too long but cuts it.
  EXPECT_TRUE(edit.Insert('b'));
  EXPECT_FALSE(edit.Insert('c'));
  EXPECT_EQ(edit.text().size(), LineEdit::kCapacity);
  edit.Set(std::string(600, 'x'));
  EXPECT_EQ(edit.text().size(), LineEdit::kCapacity);

  LineEdit field("abcdefgh");
  // A new field has its cursor behind the last character, here at 8. With five cells, one of them
  // for the cursor, the first one shown is 8 - 5 + 1 = 4.
  EXPECT_EQ(field.FirstShown(5), 4u);  // "efgh" and the cursor's cell
  field.Home();
  EXPECT_EQ(field.FirstShown(5), 0u);
  field.End();
  field.Backspace();
  field.Backspace();
  EXPECT_EQ(field.text(), "abcdef");
  // Six characters are left and the cursor stands at 6, so the view moves back to 6 - 5 + 1 = 2.
  EXPECT_EQ(field.FirstShown(5), 2u);
  field.Left();
  field.Left();
  // Two steps left put the cursor at 4. Delete takes the character under it, the "e", and the
  // cursor stays where it is.
  field.Delete();
  EXPECT_EQ(field.text(), "abcdf");
  EXPECT_EQ(field.cursor(), 4u);
}

TEST(OptionsTest, ReadsEachWayOfOpening) {
  std::string error;
  auto parse = [&](std::vector<std::string> args) { return ParseOptions(args, &error); };
  std::optional<Options> o = parse({});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->opening, Options::kPluginsMenu);
  // A value may follow as the next argument or after "=", and the opening follows from the
  // command, not from the options beside it.
  o = parse({"--lang", "ru", "--plugin=/x/velqo.so", "pager:snpp"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->opening, Options::kCommandLine);
  EXPECT_EQ(o->command, "pager:snpp");
  EXPECT_EQ(o->lang, "ru");
  EXPECT_EQ(o->plugin, "/x/velqo.so");
  // The selection is written as start:end, with -1 allowed as the end.
  o = parse({"--editor", "notes.txt", "--line", "2", "--select", "3:-1"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->opening, Options::kEditor);
  EXPECT_EQ(o->line, 2);
  EXPECT_EQ(o->sel_start, 3);
  EXPECT_EQ(o->sel_end, -1);
  o = parse({"--configure", "--answers", "-", "--transcript", "-"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->opening, Options::kConfigure);
  // The outbox's runs without menus, and the command text they open with.
  const struct {
    std::vector<std::string> args;
    Options::Opening opening;
    const char* command;
  } outbox[] = {{{"--retry"}, Options::kRetry, "outbox --retry"},
                {{"--all", "--retry"}, Options::kRetry, "outbox --retry --all"},
                {{"--outbox", "--transcript", "t.jsonl"}, Options::kOutbox, "outbox --list"}};
  for (const auto& c : outbox) {
    o = parse(c.args);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->opening, c.opening);
    // The command text is built from what was parsed, not from the order given, so "--all --retry"
    // still ends as "outbox --retry --all".
    EXPECT_EQ(OutboxCommandText(*o), c.command);
  }
}

TEST(OptionsTest, OnlyACommandLineWithMoreThanItsVerbIsASendOfItsOwn) {
  // A send of its own needs the verb straight after the colon and then something other than
  // blanks. "pager:snpp " has only a blank after its verb, so it opens the dialog as "pager:snpp"
  // does.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"pager:snpp", false},          {"pager:snpp ", false}, {"pager: snpp", false},
      {"pager:", false},              {"pager:   ", false},   {"pager:snpp -p 1001 Disk full", true},
      // A blank before the verb runs nothing but the main menu, as no verb does.
      {"pager: snpp --help", false},
  };
  for (const auto& [command, alone] : cases) {
    std::string error;
    const std::optional<Options> o = ParseOptions({command}, &error);
    ASSERT_TRUE(o) << command;
    EXPECT_EQ(OneLineSend(*o), alone) << command;
  }
  std::string error;
  // Without arguments the plugins menu opens and there is no command that could send.
  EXPECT_FALSE(OneLineSend(*ParseOptions({}, &error)));
}

TEST(OptionsTest, RefusesWhatMakesNoSense) {
  // Besides unknown words and values out of range these are combinations: an option without the
  // one it belongs to, as "--line" without "--editor" or "--all" without "--retry", two openings
  // at once, and a flag given a value. An editor file together with a bare "pager:snpp" is
  // refused, while with a whole one-line send it is accepted, as a later test shows.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"snpp"},
      {"--lang", "de"},
      {"--lang"},
      {"--line", "2"},
      {"--editor", "f", "--line", "-1"},
      {"--editor", "f", "--select", "3"},
      {"--editor", "f", "--select", "3:-2"},
      {"--editor", "f", "--configure"},
      {"--editor", "f", "pager:snpp"},
      {"--editor", "f", "pager:snpp "},
      {"--transcript", "-"},
      {"--all"},
      {"--outbox", "--all"},
      {"--retry", "--outbox"},
      {"--retry", "pager:snpp"},
      {"--retry", "--answers", "a.txt"},
      {"--retry=yes"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0];
    // A refusal has to leave a message, since the empty result alone does not say which argument
    // was wrong.
    EXPECT_FALSE(error.empty());
  }
}

TEST(OptionsTest, TheArgumentsAfterTheCommandAreJoinedIntoItsText) {
  // Plain words are joined as they are, backslashes included. A word with a blank, a double quote
  // or a line break goes into single quotes; one with a single quote goes into double quotes,
  // where double quotes and backslashes get a backslash. An empty word becomes '' because it would
  // vanish otherwise.
  const struct {
    std::vector<std::string> args;
    std::string command;
  } cases[] = {
      {{"pager:snpp", "-p", "1001", "Disk", "full"}, "pager:snpp -p 1001 Disk full"},
      // One argument may hold them all, as the file manager's prompt hands them over.
      {{"pager:snpp -p 1001 Disk full"}, "pager:snpp -p 1001 Disk full"},
      {{"pager:snpp", "--subject", "a b", "it's", "say \"hi\"", "", "C:\\tmp", "line\nbreak"},
       "pager:snpp --subject 'a b' \"it's\" 'say \"hi\"' '' C:\\tmp 'line\nbreak'"},
      {{"pager:snpp", "x", "\"it's\" \\"}, "pager:snpp x \"\\\"it's\\\" \\\\\""},
      // velqo's own options come before the command; after it they are the plugin's.
      {{"--lang", "ru", "pager:snpp", "--lang", "en", "pager:smtp"}, "pager:snpp --lang en pager:smtp"},
      {{"pager:snpp", "--help"}, "pager:snpp --help"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Options> o = ParseOptions(c.args, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->opening, Options::kCommandLine);
    EXPECT_EQ(o->command, c.command);
    // The plugin reads back the words as they were given (a line break: a blank).
    std::vector<std::string> given(c.args.begin() + 1 + (c.args[0] == "--lang" ? 2 : 0), c.args.end());
    // The plugin reads a line break as a blank, so the expected words are changed the same way
    // before they are compared.
    for (std::string& word : given) std::replace(word.begin(), word.end(), '\n', ' ');
    if (c.args.size() > 1 && c.args[0] != "--lang") {
      // What follows the first blank, that is everything after the verb, is split by the plugin's
      // own word splitter. This ties the quoting to its reader: a change to one without the other
      // fails here.
      const velqo::CommandWords words = velqo::SplitCommandWords(c.command.substr(c.command.find(' ') + 1));
      EXPECT_FALSE(words.unclosed_quote);
      EXPECT_EQ(words.words, given) << c.command;
    }
  }
  // A one-line send may take its message from the editor.
  std::string error;
  const std::optional<Options> o = ParseOptions({"--editor", "note.txt", "pager:snpp", "-p", "1", "-"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->opening, Options::kCommandLine);
  // The command decides the opening although an editor file is given; the file is only kept for
  // the send to take its message from.
  EXPECT_EQ(o->editor_file, "note.txt");
  // Which command texts run without menus.
  for (const char* text : {"snpp -p 1 x", "outbox --retry", "snpp  x"}) EXPECT_TRUE(IsOneLineCommand(text)) << text;
  // Blanks alone after the verb do not count as arguments, and a blank before the verb rules the
  // text out even if more follows.
  for (const char* text : {"snpp", "snpp ", "snpp   ", " snpp x", ""}) EXPECT_FALSE(IsOneLineCommand(text)) << text;
}

TEST(RunReportTest, ReadsThePagesAndTheListingAndRefusesWhatIsNoReport) {
  // Fields are parted by tabs, so a tab inside one has to be written as \x09 and is turned back
  // after the split. The second page shows that empty fields keep their place: its part, command
  // and words are empty and its fate is still read from the last field.
  const std::optional<RunReport> report = ReadRunReport(
      "velqo-run-report 1\n"
      "page\tsnpp\t1002\t2/3\trefused-temporary\tserver\tPAGE\t450 Try\\x09later\tqueued\n"
      "page\tdtmf\t7\t\tsent\tnone\t\t\tnone\n"
      "list\tSNPP 1002 2/3  \\x8f\\xe0  tries 1\n"
      "end\n");
  ASSERT_TRUE(report);
  ASSERT_EQ(report->pages.size(), 2u);
  const ReportedPage& first = report->pages[0];
  EXPECT_EQ(first.route + "|" + first.pager + "|" + first.part + "|" + first.outcome + "|" + first.cause + "|" +
                first.command + "|" + first.words + "|" + first.fate,
            "snpp|1002|2/3|refused-temporary|server|PAGE|450 Try\tlater|queued");
  // A page that was refused for now and queued is not delivered; one whose outcome is "sent" is.
  EXPECT_FALSE(first.Delivered());
  EXPECT_TRUE(report->pages[1].Delivered());
  EXPECT_EQ(report->listing, std::vector<std::string>{"SNPP 1002 2/3  \x8f\xe0  tries 1"});
  EXPECT_TRUE(report->usage.empty());
  EXPECT_EQ(report->stopped, "");
  // A usage text asked for, and how a one-line send that sent nothing ended.
  const std::optional<RunReport> help =
      ReadRunReport("velqo-run-report 1\nusage\tpager:snpp [OPTIONS]\nusage\t\nstopped\trefused\nend\n");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->usage, (std::vector<std::string>{"pager:snpp [OPTIONS]", ""}));
  EXPECT_EQ(help->stopped, "refused");
  // Refused are, in order, an empty text, an unknown version, a report without its "end" line, a
  // page with too few fields, an escape cut short, an unknown kind of line and an unknown word
  // after "stopped". The "end" line is what tells a whole report from one that broke off.
  for (const char* bad : {"", "velqo-run-report 2\nend\n", "velqo-run-report 1\n",
                          "velqo-run-report 1\npage\tsnpp\nend\n", "velqo-run-report 1\nlist\t\\x4\nend\n",
                          "velqo-run-report 1\nother\tx\nend\n", "velqo-run-report 1\nstopped\tlater\nend\n"}) {
    EXPECT_FALSE(ReadRunReport(bad)) << bad;
  }
}

TEST(PluginModuleTest, AnInstalledProgramTakesTheModuleFromLibElseBesideItself) {
  velqo::testing::TempDir dir;
  // A build folder: the module beside the program.
  EXPECT_EQ(ModulePathFor(dir.File("velqo")), dir.File("velqo.so"));
  // Installed under a prefix: PREFIX/lib/velqo/velqo.so, whatever the prefix.
  dir.Make("opt/x/bin");
  dir.Make("opt/x/lib/velqo/velqo.so");  // a folder of that name is no module
  // The lib path exists but is a folder, so the answer falls back to the module beside the
  // program.
  EXPECT_EQ(ModulePathFor(dir.File("opt/x/bin/velqo")), dir.File("opt/x/bin/velqo.so"));
  // The folder has to go first, as a file cannot be written under the same name.
  std::filesystem::remove(dir.File("opt/x/lib/velqo/velqo.so"));
  velqo::testing::WriteFile(dir.File("opt/x/lib/velqo/velqo.so"), "");
  // The path is built from the program's own folder and not shortened, so "bin/../lib" stays in it
  // and the strings must match in that form.
  EXPECT_EQ(ModulePathFor(dir.File("opt/x/bin/velqo")), dir.File("opt/x/bin/../lib/velqo/velqo.so"));
}

TEST(LanguageFileTest, FindsTheFileByItsLanguageLine) {
  velqo::testing::TempDir dir;
  // The file names say nothing of the language, so a match can come only from the first line. The
  // ending is found in capitals as well, and the name is compared without regard to case:
  // "english" finds "English".
  velqo::testing::WriteFile(dir.File("One.lng"), ".Language=English,English\r\n\r\n\"Send\"\r\n\"Say \"hi\"\"\r\n");
  velqo::testing::WriteFile(dir.File("Two.LNG"), ".Language=Russian,Russian (\xe0\xe3\xe1\xe1\xaa\xa8\xa9)\n\"" + kPrivet866 + "\"\n");
  // A file without a language line is passed over and does not stop the search.
  velqo::testing::WriteFile(dir.File("broken.lng"), "\"no language line\"\n");
  velqo::testing::WriteFile(dir.File("Three.lng"), ".Language=Polish\r\n\"Wy\x98lij\"\r\n");  // no description
  const std::optional<LanguageFile> en = FindLanguageFile(dir.path(), "english");
  ASSERT_TRUE(en);
  // Only the outermost quotes are taken off, so the quotes inside the second text stay without any
  // escaping, and the empty line gives no text.
  EXPECT_EQ(en->texts, (std::vector<std::string>{"Send", "Say \"hi\""}));
  const std::optional<LanguageFile> ru = FindLanguageFile(dir.path(), "Russian");
  ASSERT_TRUE(ru);
  // The texts stay the bytes of the file, with no conversion to UTF-8.
  EXPECT_EQ(ru->texts, std::vector<std::string>{kPrivet866});
  const std::optional<LanguageFile> pl = FindLanguageFile(dir.path(), "polish");
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->texts, std::vector<std::string>{"Wy\x98lij"});
  EXPECT_FALSE(FindLanguageFile(dir.path(), "German"));
}

TEST(LanguageFileTest, DefaultLanguageComesFromTheLocale) {
  // The variables are asked in the order LC_ALL, LC_MESSAGES, LANG, and an empty one counts as not
  // set. The first with a value decides: "C" in LC_ALL gives English although LANG says Russian.
  // The country does not matter, so "ru_UA" is Russian too.
  struct Case {
    const char *all, *messages, *lang, *want;
  } cases[] = {
      {"", "", "ru_RU.UTF-8", "ru"},
      {"", "", "en_GB.UTF-8", "en"},
      {"C", "", "ru_RU.UTF-8", "en"},  // LC_ALL first
      {"", "ru_UA", "C", "ru"},
      {"", "", "", "en"},
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LanguageFromLocale(), c.want) << c.all << "/" << c.messages << "/" << c.lang;
  }
}

TEST(TranscriptTest, ItemsComeOutAsJsonWithPasswordsMasked) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  // C1 controls are escaped; a byte that is no UTF-8 becomes its \udcNN.
  EXPECT_EQ(JsonString("\xc2\x9b" + kPrivetUtf8 + "/caf\xe9\xd0"), "\"\\u009b" + kPrivetUtf8 + "/caf\\udce9\\udcd0\"");
  DialogItem secret = Item(DI_PSWEDIT, 16, 7);
  std::strcpy(secret.Data, "hunter2");
  // The password is replaced character by character, seven letters by seven stars. Flags, focus,
  // selected state and history are left out when they are zero or empty; the coordinates and the
  // data are written even then.
  EXPECT_EQ(JsonItem(secret), "{\"type\":\"password\",\"x1\":16,\"y1\":7,\"x2\":0,\"y2\":0,\"data\":\"*******\"}");
  DialogItem edit = Item(DI_EDIT, 20, 1, DIF_HISTORY);
  edit.History = "id_history";
  std::strcpy(edit.Data, kPrivet866.c_str());
  // The number is the value of DIF_HISTORY, the one flag set on this item. The data is held in
  // code page 866 and is written as UTF-8.
  EXPECT_EQ(JsonItem(edit), "{\"type\":\"edit\",\"x1\":20,\"y1\":1,\"x2\":0,\"y2\":0,\"flags\":262144,"
                            "\"history\":\"id_history\",\"data\":\"" + kPrivetUtf8 + "\"}");
  DialogItem check = Item(DI_CHECKBOX, 4, 14, 0, 1, -1);
  EXPECT_EQ(JsonItem(check), "{\"type\":\"checkbox\",\"x1\":4,\"y1\":14,\"x2\":0,\"y2\":0,\"focus\":-1,"
                             "\"selected\":1,\"data\":\"\"}");
}

TEST(TranscriptTest, TheFileIsPrivateAndNeverWrittenThroughALink) {
  velqo::testing::TempDir dir;
  // With this mask an ordinary new file would be readable by group and others, so the mode 0600
  // below must come from Open itself.
  const mode_t umask_was = ::umask(022);
  std::string error;
  {
    // The block ends the transcript's life before its file is looked at.
    Transcript transcript;
    ASSERT_TRUE(transcript.Open(dir.File("run.jsonl"), &error)) << error;
    // Write puts a value into the line as it is given, so a text must go through JsonString first
    // to get its quotes and escapes.
    transcript.Write({{"entry", JsonString("returned")}});
  }
  ::umask(umask_was);
  struct stat info{};
  ASSERT_EQ(::stat(dir.File("run.jsonl").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(velqo::testing::ReadFile(dir.File("run.jsonl")), "{\"entry\":\"returned\"}\n");

  velqo::testing::WriteFile(dir.File("victim"), "keep");
  // The link is in place before Open is called. Refusing it keeps the target from being emptied or
  // written to, which the last check confirms.
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("link.jsonl").c_str()), 0);
  Transcript through_link;
  EXPECT_FALSE(through_link.Open(dir.File("link.jsonl"), &error));
  EXPECT_EQ(error, "it is a symbolic link");
  EXPECT_EQ(velqo::testing::ReadFile(dir.File("victim")), "keep");
}

}  // namespace
}  // namespace velqo::host

namespace velqo::host {
namespace {

TEST(HostWordsTest, ThePagesOfASendAreCountedInEitherLanguage) {
  struct Case {
    int accepted, sent;
    const char* english;
    const char* russian;
  };
  // Russian has three forms, and the verb changes with the noun: one for 1 and 21, one for 2, 3
  // and 22, and one for 5, 11 and 14. The last two digits matter, since 11 does not go with 21 nor
  // 14 with numbers ending in 4. A count of zero is left out, and two zeros give an empty text.
  const Case cases[] = {
      {0, 0, "", ""},
      {1, 0, "1 page accepted", "1 страница принята"},
      {2, 0, "2 pages accepted", "2 страницы приняты"},
      {5, 0, "5 pages accepted", "5 страниц принято"},
      {11, 0, "11 pages accepted", "11 страниц принято"},
      {21, 0, "21 pages accepted", "21 страница принята"},
      {0, 1, "1 page sent", "1 страница отправлена"},
      {0, 14, "14 pages sent", "14 страниц отправлено"},
      {3, 22, "3 pages accepted, 22 pages sent", "3 страницы приняты, 22 страницы отправлены"},
  };
  for (const Case& c : cases) {
    term::SpeakRussian(false);
    EXPECT_EQ(term::PagesDelivered(c.accepted, c.sent), c.english);
    term::SpeakRussian(true);
    EXPECT_EQ(term::PagesDelivered(c.accepted, c.sent), c.russian);
  }
  // The language is a setting outside the test that lasts after it, so it is put back to English
  // for those that follow.
  term::SpeakRussian(false);
}

TEST(HelpFileTest, TopicsAreShownAsPlainTextWithTheirLinksKept) {
  // The markup goes: "#" switches highlighting and "$ " marks the title line, while "##" and "~~"
  // each stand for one plain character. A link is ~text~@topic@. With an empty topic only its text
  // stays, and after "~~" the "@SNPP@" is ordinary text because no link was opened.
  const HelpFile help = HelpFile::FromContent(
      ".Language=English,English\r\n.PluginContents=Velqo\r\n\r\n@Contents\r\n$ #Velqo: sending pages#\r\n"
      " Send by ~SNPP~@SNPP@ or #Esc# to stop; ## and ~~ stay.\r\n"
      "~The config~@CONFIG@ and ~SMTP~@SMTP@; ~no topic~@@, ~~@SNPP@\r\n\r\n@SNPP\r\n$ #Send a page#\r\n");
  const std::optional<HelpTopic> contents = help.Topic("Contents");
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->lines,
            (std::vector<std::string>{"Velqo: sending pages", " Send by SNPP or Esc to stop; # and ~ stay.",
                                      "The config and SMTP; no topic, ~@SNPP@"}));
  // Each link's columns are those of its text as shown.
  EXPECT_EQ(contents->links, (std::vector<HelpLink>{{1, 9, 4, "SNPP"}, {2, 0, 10, "CONFIG"}, {2, 15, 4, "SMTP"}}));
  EXPECT_EQ(help.Topic("SNPP")->lines, std::vector<std::string>{"Send a page"});
  EXPECT_TRUE(help.Topic("SNPP")->links.empty());
  // A topic that the file does not have gives an empty result, not an empty topic.
  EXPECT_FALSE(help.Topic("DTMF").has_value());
}

}  // namespace
}  // namespace velqo::host
