#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/plugin_dir.h"
#include "plugin/entry_points.h"
#include "plugin/open_plugin.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

using PluginFrameTest = PluginTest;

TEST_F(PluginFrameTest, PluginInfoOffersThePanelsEditorAndConfiguration) {
  const PluginInfo info = host->GetInfo();
  EXPECT_EQ(info.StructSize, static_cast<int>(sizeof(PluginInfo)));
  EXPECT_EQ(info.Flags, PF_EDITOR);
  EXPECT_EQ(info.DiskMenuStrings, nullptr);
  EXPECT_EQ(info.DiskMenuNumbers, nullptr);
  EXPECT_EQ(info.DiskMenuStringsNumber, 0);
  ASSERT_EQ(info.PluginMenuStringsNumber, 1);
  EXPECT_STREQ(info.PluginMenuStrings[0], "Velqo. Version 1.2");
  ASSERT_EQ(info.PluginConfigStringsNumber, 1);
  // Compares the pointers, not the texts: both lists have to be the same array.
  EXPECT_EQ(info.PluginConfigStrings, info.PluginMenuStrings);
  EXPECT_STREQ(info.CommandPrefix, "pager");
}

TEST_F(PluginFrameTest, MainMenuAndItsItems) {
  host->OpenFromMenu();
  auto menus = host->CallsOf(HostCall::kMenu);
  ASSERT_EQ(menus.size(), 1u);
  const HostCall& menu = *menus[0];
  EXPECT_EQ(menu.module_number, host->startup().ModuleNumber);
  EXPECT_EQ(menu.x, -1);
  EXPECT_EQ(menu.y, -1);
  EXPECT_EQ(menu.max_height, 0);
  EXPECT_EQ(menu.flags, FMENU_WRAPMODE);
  EXPECT_EQ(menu.title, "Velqo 1.2");
  EXPECT_FALSE(menu.bottom.empty());
  EXPECT_EQ(menu.help, "Contents");
  // The first routes keep their places; the outbox comes after them, then
  // the TAP route and the WCTP route.
  const int texts[] = {MMenuSnpp, MMenuSmtp, MMenuDtmf, MMenuLog, MMenuOutbox, MMenuTap, MMenuWctp};
  ASSERT_EQ(menu.menu_items.size(), std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(std::string(menu.menu_items[i].Text), host->Msg(texts[i]));
    EXPECT_EQ(menu.menu_items[i].Selected, 0);
    EXPECT_EQ(menu.menu_items[i].Checked, 0);
    EXPECT_EQ(menu.menu_items[i].Separator, 0);
  }
  // Esc: nothing else happens.
  EXPECT_EQ(host->calls().size(), 1u);
}

TEST_F(PluginFrameTest, OpenPluginReturnsNoPanel) {
  EXPECT_EQ(OpenPlugin(0, 0), InvalidHostHandle());
  // The invalid handle tells the host that no panel was created, whatever the command was.
  EXPECT_EQ(OpenPlugin(OPEN_COMMANDLINE, reinterpret_cast<std::intptr_t>("nothing")), InvalidHostHandle());
}

TEST_F(PluginFrameTest, PluginDirIsTheModuleFolderWithItsSeparator) {
  // PluginDir is worked out during an opening, so one has to come before the check.
  host->OpenFromMenu();
  EXPECT_EQ(PluginDir, dir.path() + "/");
  EXPECT_EQ(ModuleDirectory("C:\\Far\\Plugins\\Velqo\\velqo.dll", 260, '\\'), "C:\\Far\\Plugins\\Velqo\\");
  // A module path without a separator has no folder part, so the result is empty and not the file
  // name.
  EXPECT_EQ(ModuleDirectory("velqo.so", 260, '/'), "");
  // A module path that fills its field without a terminating zero is read to its end only.
  char full[260];
  std::memset(full, 'a', sizeof full);
  // Ten letters precede this only separator, so the folder is those ten letters plus "/"; the 249
  // letters after it are dropped.
  full[10] = '/';
  EXPECT_EQ(ModuleDirectory(full, sizeof full, '/'), std::string(10, 'a') + "/");
}

TEST_F(PluginFrameTest, LogViewerFromTheMenuAndFromTheVerb) {
  host->AnswerMenu(3);
  host->OpenFromMenu();
  host->OpenFromCommandLine("logfile");
  auto viewers = host->CallsOf(HostCall::kViewer);
  ASSERT_EQ(viewers.size(), 2u);
  for (const HostCall* viewer : viewers) {
    EXPECT_EQ(viewer->path, dir.path() + "/send.log");  // handed over though it does not exist
    EXPECT_FALSE(viewer->title_given);
    EXPECT_EQ(viewer->flags, 0u);
    // The whole screen.
    EXPECT_EQ(viewer->x, 0);
    EXPECT_EQ(viewer->y, 0);
    EXPECT_EQ(viewer->width, -1);
    EXPECT_EQ(viewer->height, -1);
  }
  // After the verb's viewer closes, the main menu follows.
  EXPECT_EQ(host->calls().back().kind, HostCall::kMenu);
  EXPECT_EQ(host->CallsOf(HostCall::kMenu).size(), 2u);
}

TEST_F(PluginFrameTest, VerbsAreMatchedWholeWithoutRegardToLatinCase) {
  const struct {
    const char* command;
    bool opens_viewer;
  } cases[] = {{"logfile", true}, {"LOGFILE", true}, {"LogFile", true}, {" logfile", false},
               {"logfile ", false}, {"log", false}, {"", false}, {"snppx", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    host->ClearCalls();
    host->OpenFromCommandLine(c.command);
    EXPECT_EQ(host->CallsOf(HostCall::kViewer).size(), c.opens_viewer ? 1u : 0u);
    ASSERT_FALSE(host->calls().empty());
    EXPECT_EQ(host->calls().back().kind, HostCall::kMenu);
  }
  RunOutput output;
  EXPECT_EQ(RunVerb("pager", &output), VerbRun::kNone);
}

TEST_F(PluginFrameTest, AVerbInAnyCaseOpensItsOwnFormAndThenTheMainMenu) {
  const struct {
    const char* command;
    const char* help;  // the form's topic, which names it
    int width, height;
    std::size_t items;
  } cases[] = {{"SNPP", "SNPP", 42, 25, 44}, {"Smtp", "SMTP", 42, 24, 38}, {"dTMF", "DTMF", 42, 13, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    host->ClearCalls();
    host->AnswerDialog({});  // the form's dialog, closed by Esc
    host->OpenFromCommandLine(c.command);
    const std::vector<HostCall>& calls = host->calls();
    const auto dialog = std::find_if(calls.begin(), calls.end(),
                                     [](const HostCall& call) { return call.kind == HostCall::kDialog; });
    ASSERT_NE(dialog, calls.end());
    EXPECT_EQ(dialog->help, c.help);
    EXPECT_EQ(dialog->width, c.width);
    EXPECT_EQ(dialog->height, c.height);
    EXPECT_EQ(dialog->opened.size(), c.items);
    EXPECT_EQ(host->CallsOf(HostCall::kDialog).size(), 1u);
    // Then the main menu, once, as the last call.
    ASSERT_EQ(host->CallsOf(HostCall::kMenu).size(), 1u);
    EXPECT_EQ(calls.back().kind, HostCall::kMenu);
    EXPECT_EQ(calls.back().help, "Contents");
  }
}

TEST_F(PluginFrameTest, EditorCaptureOfTheCursorLineSelection) {
  host->SetEditor({"first line", "0123456789", "last"}, 1, 3, 8);
  host->OpenFromEditor();
  EXPECT_EQ(EditorText, "34567");
}

TEST_F(PluginFrameTest, EditorSelectionPastTheLineEndGivesNothing) {
  // An end of -1 carries the selection beyond the line end; the result is empty rather than the
  // "b" from column 1.
  host->SetEditor({"ab", "cd"}, 0, 1, -1);
  host->OpenFromEditor();
  EXPECT_EQ(EditorText, "");
}

TEST_F(PluginFrameTest, EditorWithoutSelectionGivesTheWholeTextJoined) {
  host->SetEditor({"ab", "cd"}, 1);
  host->OpenFromEditor();
  EXPECT_EQ(EditorText, "abcd");
}

TEST_F(PluginFrameTest, EditorTextIsEmptyUnlessOpenedFromTheEditor) {
  host->SetEditor({"ab", "cd"}, 1);
  host->OpenFromEditor();
  ASSERT_EQ(EditorText, "abcd");
  host->OpenFromCommandLine("logfile");
  EXPECT_EQ(EditorText, "");
  // Fills EditorText again, so that the menu opening also has something to clear.
  host->OpenFromEditor();
  host->OpenFromMenu();
  EXPECT_EQ(EditorText, "");
}

TEST_F(PluginFrameTest, TextsLongerThanTheirFieldAreCut) {
  char field[8];
  std::memset(field, 'z', sizeof field);
  // The size of 4 includes the terminating zero, which leaves room for three letters.
  CopyField(field, 4, "abcdef");
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(field[4], 'z');  // nothing written past the field
  MenuItem item{};
  CopyField(item.Text, sizeof item.Text, std::string(300, 'm'));
  EXPECT_EQ(std::strlen(item.Text), 127u);
}

TEST_F(PluginFrameTest, GetMsgMasksTheNumberAndCopesWithoutAHost) {
  host->OpenFromMenu();
  EXPECT_EQ(std::string(GetMsg(MErrorTitle + 128)), host->Msg(MErrorTitle));
  // Texts from 128 on are asked for by their own number.
  std::vector<int> asked;
  static std::vector<int>* record = nullptr;
  record = &asked;
  Startup.GetMsg = [](int32_t, int32_t id) -> const char* {
    record->push_back(id);
    return "text";
  };
  GetText(MErrorTitle + 128);
  GetMsg(MErrorTitle + 128);
  EXPECT_EQ(asked, (std::vector<int>{MErrorTitle + 128, MErrorTitle}));
  Startup.GetMsg = nullptr;
  EXPECT_STREQ(GetMsg(MErrorTitle), "");
}

TEST_F(PluginFrameTest, ConfigureReturnsMinusOne) {
  host->AnswerDialog({{}, {}, -1});  // the settings dialog, closed with Esc
  EXPECT_EQ(host->Configure(), -1);
}

}  // namespace
}  // namespace velqo::testing
