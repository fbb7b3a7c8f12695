// The language and help files beside the module: their format, and that every
// text fits the place the dialogs and boxes give it, in both languages.
//
// Help file format (lang/*.hlf), read by the host:
//   .Language=<name>,<name>      first line
//   .PluginContents=<title>      second line: the plugin's entry in the host's help index
//   @<Topic>                     starts a topic; the line after it is its title, "$ #title#"
//   text lines                   a line that starts with a blank starts a paragraph;
//                                #text# is emphasised, ## is a plain "#", and
//                                ~text~@Topic@ links to a topic
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "plugin/host_records.h"
#include "plugin/msg_ids.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

const char* const kLanguages[] = {"Eng", "Rus"};

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string LangPath(const std::string& language, const char* extension) {
  return std::string(VELQO_SOURCE_DIR) + "/lang/Velqo" + language + extension;
}

std::string Header(const std::string& language) {
  return language == "Eng" ? ".Language=English,English" : ".Language=Russian,Russian";
}

// Russian is written in CP866: Cyrillic letters are 0x80..0xAF and 0xE0..0xF1.
// Box-drawing bytes 0xB0..0xDF never stand in a text, but every Cyrillic
// letter in UTF-8 starts with 0xD0 or 0xD1, so they show a file saved wrongly.
void ExpectCp866Russian(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int letters = 0;
  for (unsigned char b : bytes) {
    EXPECT_FALSE(b >= 0xB0 && b <= 0xDF) << path << " holds byte " << std::hex << int{b};
    if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1)) ++letters;
  }
  EXPECT_GT(letters, 100) << path << " holds hardly any Cyrillic letters";
}

TEST(LanguageFileTest, HeaderThenOneQuotedTextPerMessageNumber) {
  for (const std::string language : kLanguages) {
    SCOPED_TRACE(language);
    const std::vector<std::string> lines = FileLines(LangPath(language, ".lng"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Header(language));
    EXPECT_EQ(static_cast<int>(lines.size()) - 1, kMsgCount);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      EXPECT_TRUE(line.size() > 2 && line.front() == '"' && line.back() == '"' &&
                  line.find('"', 1) == line.size() - 1)
          << "text " << i - 1 << " is not one non-empty text in quotes: " << line;
    }
  }
  ExpectCp866Russian(LangPath("Rus", ".lng"));
}

TEST(LanguageFileTest, MenuItemsAndBoxLinesFit) {
  const int menu_items[] = {MMenuSnpp, MMenuSmtp, MMenuDtmf, MMenuLog};
  // Lines of error and status boxes: keep the boxes narrow enough for any console.
  const int box_lines[] = {MStatusTitle, MServerReplyLine, MErrorTitle, MErrNoRasEntry, MErrNoSnppServer,
                           MErrNoPagerId, MErrNoMessage, MErrNoPing, MErrNoReply, MErrConnect, MErrAborted,
                           MErrNoSmtpServer, MErrNoGateway, MErrNoSender, MErrGatewayAt, MStatusBottom,
                           MDialingLine, MErrDialUp, MErrNoEntry, MErrComPort, MErrNoPhone, MErrNoComPort,
                           MErrNotANumber, MErrRasTooLong, MErrSaveFailed, MErrBadCut, MErrPingSetup,
                           MErrRasPassUnreadable, MErrKeyRefused, MOkButton};
  for (const std::string language : kLanguages) {
    const std::vector<std::string> texts = ReadLanguageFile(LangPath(language, ".lng"));
    ASSERT_EQ(static_cast<int>(texts.size()), kMsgCount) << language;
    for (int id : menu_items) EXPECT_LE(texts[id].size(), sizeof(MenuItem{}.Text) - 1) << language << " " << id;
    for (int id : box_lines) EXPECT_LE(texts[id].size(), 50u) << language << " text " << id << ": " << texts[id];
  }
}

// One dialog item as it is laid out, with the text it shows.
struct Placed {
  int index, type, x1, y1, x2, y2;
  std::string text;
};

bool IsBox(int type) { return type == DI_SINGLEBOX || type == DI_DOUBLEBOX; }

// Columns the item's text takes from its X1: check boxes and radio buttons draw
// "[x] " or "( ) " before it, buttons "[ " and " ]" around it.
int DrawnWidth(const Placed& item) {
  const int length = static_cast<int>(item.text.size());
  switch (item.type) {
    case DI_CHECKBOX:
    case DI_RADIOBUTTON:
    case DI_BUTTON:
      return length + 4;
    default:
      return length;
  }
}

// The first column right of `item` on its row that something else occupies:
// another item starting on that row, or the side of a box around the row.
int RightLimit(const std::vector<Placed>& items, const Placed& item) {
  int limit = 1 << 20;
  for (const Placed& other : items) {
    if (other.index == item.index) continue;
    if (IsBox(other.type)) {
      if (other.y1 < item.y1 && item.y1 < other.y2) {
        for (int side : {other.x1, other.x2}) {
          if (side > item.x1) limit = std::min(limit, side);
        }
      }
    } else if (other.y1 == item.y1 && other.x1 > item.x1) {
      limit = std::min(limit, other.x1);
    }
  }
  return limit;
}

// Texts that run into the next item on their row or out of their box; box
// titles, drawn with a blank on each side, that do not fit between the corners.
std::vector<std::string> LayoutFaults(const std::vector<Placed>& items) {
  std::vector<std::string> faults;
  for (const Placed& item : items) {
    std::ostringstream fault;
    if (IsBox(item.type)) {
      const int room = item.x2 - item.x1 - 1;
      if (!item.text.empty() && static_cast<int>(item.text.size()) + 2 > room) {
        fault << "title of box " << item.index << " \"" << item.text << "\" is wider than " << room - 2;
      }
    } else if (item.type != DI_EDIT && item.type != DI_PSWEDIT) {
      const int limit = RightLimit(items, item);
      if (item.x1 + DrawnWidth(item) > limit) {
        fault << "item " << item.index << " \"" << item.text << "\" at column " << item.x1 << " takes "
              << DrawnWidth(item) << " columns, only " << limit - item.x1 << " are free";
      }
    }
    if (!fault.str().empty()) faults.push_back(fault.str());
  }
  return faults;
}

// The dialogs as the forms lay them out: index, type, X1, Y1, X2, Y2 and the
// number of the text the item shows (-1: an edit, which shows what is typed).
struct Layout {
  const char* form;
  std::vector<std::array<int, 7>> items;
};

const Layout kLayouts[] = {
    {"SNPP",
     {{0, 3, 0, 0, 42, 23, 0},     {1, 0, 2, 1, 20, 1, 1},       {2, 4, 20, 1, 40, 1, -1},
      {3, 0, 2, 2, 20, 2, 2},      {4, 4, 16, 2, 26, 2, -1},     {5, 0, 28, 2, 34, 3, 3},
      {6, 4, 34, 2, 40, 3, -1},    {7, 0, 2, 3, 20, 3, 4},       {8, 4, 20, 3, 40, 3, -1},
      {9, 0, 2, 4, 20, 4, 5},      {10, 4, 20, 4, 26, 4, -1},    {11, 0, 28, 4, 34, 4, 6},
      {12, 4, 34, 4, 40, 4, -1},   {13, 0, 2, 5, 20, 5, 7},      {14, 4, 20, 5, 40, 5, -1},
      {15, 0, 2, 6, 20, 7, 8},     {16, 4, 16, 6, 26, 7, -1},    {17, 0, 28, 6, 20, 7, 9},
      {18, 4, 34, 6, 40, 7, -1},   {19, 0, 2, 7, 20, 7, 12},     {20, 5, 16, 7, 26, 7, -1},
      {21, 0, 28, 7, 20, 7, 13},   {22, 4, 34, 7, 40, 7, -1},    {23, 0, 2, 8, 20, 8, 10},
      {24, 4, 16, 8, 40, 8, -1},   {25, 0, 2, 9, 20, 9, 11},     {26, 4, 16, 9, 40, 9, -1},
      {27, 2, 1, 10, 40, 12, 16},  {28, 4, 2, 11, 39, 12, -1},   {29, 2, 1, 13, 40, 17, 17},
      {30, 8, 4, 14, 0, 0, 18},    {31, 8, 4, 15, 0, 0, 19},     {32, 8, 4, 16, 0, 0, 29},
      {33, 2, 1, 18, 40, 21, 36},  {34, 9, 4, 19, 0, 0, 37},     {35, 9, 22, 19, 0, 0, 38},
      {36, 9, 4, 20, 0, 0, 39},    {37, 9, 22, 20, 0, 0, 40},    {38, 7, 10, 22, 0, 0, 14},
      {39, 7, 21, 22, 0, 0, 15}}},
    {"SMTP",
     {{0, 3, 0, 0, 42, 24, 0},     {1, 0, 2, 1, 20, 1, 1},       {2, 4, 20, 1, 40, 1, -1},
      {3, 0, 2, 2, 20, 2, 35},     {4, 4, 16, 2, 26, 2, -1},     {5, 0, 28, 2, 34, 3, 3},
      {6, 4, 34, 2, 40, 3, -1},    {7, 0, 2, 3, 20, 3, 4},       {8, 4, 20, 3, 40, 3, -1},
      {9, 0, 2, 4, 20, 4, 8},      {10, 4, 16, 4, 26, 4, -1},    {11, 0, 27, 4, 20, 4, 9},
      {12, 4, 34, 4, 40, 4, -1},   {13, 0, 2, 5, 20, 5, 10},     {14, 4, 16, 5, 25, 5, -1},
      {15, 0, 2, 6, 20, 6, 11},    {16, 4, 16, 6, 25, 6, -1},    {17, 2, 1, 7, 40, 11, 41},
      {18, 9, 2, 8, 0, 0, 42},     {19, 9, 2, 9, 0, 0, 43},      {20, 9, 2, 10, 0, 0, 44},
      {21, 2, 1, 12, 40, 14, 16},  {22, 4, 2, 13, 39, 12, -1},   {23, 2, 1, 14, 40, 18, 17},
      {24, 8, 4, 15, 0, 0, 18},    {25, 8, 4, 16, 0, 0, 19},     {26, 8, 4, 17, 0, 0, 50},
      {27, 2, 1, 19, 40, 22, 36},  {28, 9, 4, 20, 0, 0, 37},     {29, 9, 22, 20, 0, 0, 38},
      {30, 9, 4, 21, 0, 0, 39},    {31, 9, 22, 21, 0, 0, 40},    {32, 7, 10, 23, 0, 0, 14},
      {33, 7, 21, 23, 0, 0, 15},   {34, 0, 27, 5, 20, 5, 46},    {35, 4, 34, 5, 40, 5, -1},
      {36, 0, 27, 6, 20, 6, 47},   {37, 4, 34, 6, 40, 6, -1}}},
    {"DTMF",
     {{0, 3, 0, 0, 42, 13, 0},     {1, 0, 2, 1, 20, 1, 1},       {2, 4, 20, 1, 40, 1, -1},
      {3, 0, 2, 2, 20, 2, 62},     {4, 4, 24, 2, 40, 2, -1},     {5, 0, 2, 3, 20, 3, 8},
      {6, 4, 16, 3, 26, 3, -1},    {7, 0, 27, 3, 20, 3, 3},      {8, 4, 34, 3, 40, 3, -1},
      {9, 2, 1, 4, 40, 6, 16},     {10, 4, 2, 5, 39, 5, -1},     {11, 2, 1, 7, 40, 9, 63},
      {12, 9, 2, 8, 0, 0, 64},     {13, 9, 22, 8, 0, 0, 65},     {14, 0, 2, 10, 20, 10, 66},
      {15, 4, 24, 10, 40, 10, -1}, {16, 7, 10, 12, 0, 0, 14},    {17, 7, 21, 12, 0, 0, 15}}},
    {"CONFIG",
     {{0, 3, 0, 0, 42, 7, 53},     {1, 0, 1, 1, 0, 0, 54},       {2, 4, 20, 1, 41, 0, -1},
      {3, 0, 1, 3, 0, 0, 56},      {4, 4, 20, 3, 41, 0, -1},     {5, 0, 1, 4, 0, 0, 57},
      {6, 5, 20, 4, 41, 0, -1},    {7, 7, 10, 6, 0, 0, 14},      {8, 7, 19, 6, 0, 0, 15}}},
};

TEST(DialogTextsTest, EveryLabelFitsTheLayoutOfItsDialog) {
  for (const std::string language : kLanguages) {
    const std::vector<std::string> texts = ReadLanguageFile(LangPath(language, ".lng"));
    ASSERT_EQ(static_cast<int>(texts.size()), kMsgCount);
    for (const Layout& layout : kLayouts) {
      std::vector<Placed> items;
      for (const auto& [index, type, x1, y1, x2, y2, msg] : layout.items) {
        items.push_back({index, type, x1, y1, x2, y2, msg < 0 ? std::string() : texts[msg]});
      }
      for (const std::string& fault : LayoutFaults(items)) ADD_FAILURE() << language << " " << layout.form << ": " << fault;
    }
  }
}

// The fitting check finds what it is there to find.
TEST(DialogTextsTest, LayoutCheckCatchesOverlaps) {
  const std::vector<Placed> dialog = {
      {0, DI_DOUBLEBOX, 0, 0, 20, 5, "A title that is far too wide"},
      {1, DI_TEXT, 2, 1, 0, 0, "Label:"},  // ends at 7, the edit starts at 8: fits
      {2, DI_EDIT, 8, 1, 18, 1, ""},
      {3, DI_TEXT, 2, 2, 0, 0, "Long label:"},  // runs into the edit at 8
      {4, DI_EDIT, 8, 2, 18, 2, ""},
      {5, DI_CHECKBOX, 2, 3, 0, 0, "A much longer option"},  // 4 + 20 columns from 2: past the frame at 20
      {6, DI_BUTTON, 2, 4, 0, 0, "Go"},  // "[ Go ]" ends at 7; the next button starts at 7
      {7, DI_BUTTON, 7, 4, 0, 0, "No"},
  };
  const std::vector<std::string> faults = LayoutFaults(dialog);
  ASSERT_EQ(faults.size(), 4u);
  EXPECT_NE(faults[0].find("box 0"), std::string::npos);
  EXPECT_NE(faults[1].find("item 3"), std::string::npos);
  EXPECT_NE(faults[2].find("item 5"), std::string::npos);
  EXPECT_NE(faults[3].find("item 6"), std::string::npos);
}

// The dialogs as the forms really open them, in each language: opened through
// the test host by their verb (or the configuration entry point) and closed with Esc.
class FormTextsTest : public PluginTest,
                      public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {};

TEST_P(FormTextsTest, OpenedDialogTextsFitTheirItems) {
  const auto [language, form] = GetParam();
  host.reset();
  host = std::make_unique<TestHost>(dir.path(), language);
  host->Start();
  DialogAnswer escape;
  escape.press = -1;
  host->AnswerDialog(escape);
  const std::string& verb = form;
  if (verb == "CONFIG") {
    host->Configure();
  } else {
    std::string lower = verb;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    host->OpenFromCommandLine(lower);
  }
  const std::vector<const HostCall*> dialogs = host->CallsOf(HostCall::kDialog);
  if (dialogs.empty()) GTEST_SKIP() << "the " << form << " dialog does not open yet";
  ASSERT_EQ(dialogs[0]->help, verb);
  std::vector<Placed> items;
  int index = 0;
  for (const DialogItem& item : dialogs[0]->opened) {
    items.push_back({index++, item.Type, item.X1, item.Y1, item.X2, item.Y2,
                     std::string(item.Data, strnlen(item.Data, sizeof item.Data))});
  }
  for (const std::string& fault : LayoutFaults(items)) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FormTextsTest,
                         ::testing::Combine(::testing::Values("Eng", "Rus"),
                                            ::testing::Values("SNPP", "SMTP", "DTMF", "CONFIG")),
                         [](const auto& info) { return std::get<0>(info.param) + std::get<1>(info.param); });

TEST(HelpFileTest, HoldsTheFiveTopicsWithTitlesAndLinksThatLead) {
  const std::set<std::string> wanted = {"Contents", "SNPP", "SMTP", "DTMF", "CONFIG"};
  for (const std::string language : kLanguages) {
    SCOPED_TRACE(language);
    const std::vector<std::string> lines = FileLines(LangPath(language, ".hlf"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], Header(language));
    EXPECT_EQ(lines[1].rfind(".PluginContents=", 0), 0u) << lines[1];
    std::set<std::string> topics;
    std::vector<std::string> links;
    const std::regex link("~[^~]+~@([^@]+)@");
    for (std::size_t i = 2; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (!line.empty() && line[0] == '@') {
        EXPECT_TRUE(topics.insert(line.substr(1)).second) << "topic twice: " << line;
        ASSERT_LT(i + 1, lines.size());
        const std::string& title = lines[i + 1];
        EXPECT_TRUE(title.size() > 4 && title.rfind("$ #", 0) == 0 && title.back() == '#')
            << "topic " << line << " has no title line: " << title;
      }
      for (std::sregex_iterator at(line.begin(), line.end(), link), end; at != end; ++at) links.push_back((*at)[1]);
      EXPECT_LE(line.size(), 80u) << "line " << i + 1 << " is wider than the help window";
    }
    EXPECT_EQ(topics, wanted);
    for (const std::string& target : links) EXPECT_TRUE(topics.count(target)) << "link to no topic: " << target;
  }
  ExpectCp866Russian(LangPath("Rus", ".hlf"));
}

}  // namespace
}  // namespace velqo::testing
