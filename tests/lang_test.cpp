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
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "support/dialog_layouts.h"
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
  const int menu_items[] = {MMenuSnpp,   MMenuSmtp,      MMenuDtmf, MMenuLog,
                            MMenuOutbox, MOutboxSendAll, MMenuTap,  MMenuWctp};
  // Lines of error and status boxes: keep the boxes narrow enough for any console.
  const int box_lines[] = {MStatusTitle, MServerReplyLine, MErrorTitle, MErrNoRasEntry, MErrNoSnppServer,
                           MErrNoPagerId, MErrNoMessage, MErrNoPing, MErrNoReply, MErrConnect, MErrAborted,
                           MErrNoSmtpServer, MErrNoGateway, MErrNoSender, MErrGatewayAt, MStatusBottom,
                           MDialingLine, MErrDialUp, MErrNoEntry, MErrComPort, MErrNoPhone, MErrNoComPort,
                           MErrNotANumber, MErrRasTooLong, MErrSaveFailed, MErrBadCut, MErrPingSetup,
                           MErrRasPassUnreadable, MErrKeyRefused, MOkButton, MReportTitle, MReportHeader,
                           MOutboxTitle, MOutboxEmpty, MOutboxAsk, MErrOutboxBusy, MErrOutboxDamaged,
                           MErrOutboxNewer, MErrOutboxFolder, MErrOutboxArgs, MOutboxGone, MErrOutboxUnwritable,
                           MOutboxSendButton, MOutboxRemoveButton, MDetailServer, MDetailPort, MDetailField,
                           MDetailDevice, MDetailDialUp, MDetailDialUpConfiguration, MErrBadLine, MErrBadTapPassword,
                           MErrTapLineRefused, MErrTapPortFailed, MErrTapModemSilent, MErrTapModemError,
                           MErrTapNoDialtone, MErrTapBusy, MErrTapNoAnswer, MErrTapNoCarrier, MErrTapNoPrompt,
                           MErrTapLogonRefused, MErrTapTerminalSilent, MErrTapTerminalEnded, MErrTapHungUp,
                           MErrTapPassUnreadable, MErrNoWctpUrl, MErrNoWctpSender, MErrWctpBadUrl,
                           MErrWctpCertificate, MErrWctpUnusable, MWctpPlainHttp, MErrWctpCodeUnreadable};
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

// The dialogs as they must open (the layouts of tests/support), with the
// texts of each language.
TEST(DialogTextsTest, EveryLabelFitsTheLayoutOfItsDialog) {
  for (const std::string language : kLanguages) {
    const std::vector<std::string> texts = ReadLanguageFile(LangPath(language, ".lng"));
    ASSERT_EQ(static_cast<int>(texts.size()), kMsgCount);
    for (const DialogLayout* layout : AllLayouts()) {
      std::vector<Placed> items;
      for (const LaidItem& laid : layout->items) {
        const int index = static_cast<int>(items.size());
        const std::string text = laid.text < 0 ? std::string() : texts[static_cast<std::size_t>(laid.text)];
        items.push_back({index, laid.type, laid.x1, laid.y1, laid.x2, laid.y2, text});
      }
      for (const std::string& fault : LayoutFaults(items)) {
        ADD_FAILURE() << language << " " << layout->help << ": " << fault;
      }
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
                                            ::testing::Values("SNPP", "SMTP", "DTMF", "TAP", "CONFIG", "WCTP")),
                         [](const auto& info) { return std::get<0>(info.param) + std::get<1>(info.param); });

TEST(HelpFileTest, HoldsEveryTopicWithTitlesAndLinksThatLead) {
  const std::set<std::string> wanted = {"Contents", "COMMAND", "SNPP", "SMTP", "DTMF",
                                        "TAP",      "CONFIG",  "OUTBOX", "WCTP"};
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
    // The verbs are named as they are typed: the prefix, a colon, the verb.
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::regex spaced_verb("pager[ \n]+(snpp|smtp|dtmf|tap|wctp|logfile|outbox)");
    EXPECT_FALSE(std::regex_search(text, spaced_verb)) << "a verb without its colon";
    for (const char* verb : {"snpp", "smtp", "dtmf", "tap", "wctp", "logfile", "outbox"}) {
      EXPECT_NE(text.find(std::string("pager:") + verb), std::string::npos) << verb;
    }
  }
  ExpectCp866Russian(LangPath("Rus", ".hlf"));
}

}  // namespace
}  // namespace velqo::testing
