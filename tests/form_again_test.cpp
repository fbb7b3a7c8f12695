// The forms for a person at them: after a check that failed, the same form
// again as it was typed (not its passwords), the focus on the item that
// failed; every opening with the check boxes and radio buttons as the last
// Send left them. An answers file keeps the first opening's state and flow.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

struct Form {
  const char* verb;
  int send;                           // the Send button
  std::map<int, std::string> typed;   // what the person types; the field that fails stays empty
  int failing;                        // that field, named by the check's box
  int error;                          // the box
  int password;                       // the item that comes back empty, or -1
  std::map<int, int> choices;         // check boxes and radio buttons as the person leaves them
};

const Form kForms[] = {
    {"snpp", 38, {{2, "1001"}, {28, "Hello"}, {20, "secret"}}, 4, MErrNoSnppServer, 20, {{30, 0}, {32, 0}, {35, 1}, {34, 0}}},
    {"smtp", 32, {{2, "1001"}, {22, "Hello"}}, 4, MErrNoSmtpServer, -1, {{24, 0}, {19, 1}, {18, 0}}},
    {"dtmf", 16, {{4, "5551234"}, {10, "42"}}, 2, MErrNoPagerId, -1, {{13, 1}, {12, 0}}},
    {"tap", 25, {{4, "5551234"}, {10, "Hello"}, {21, "pw"}}, 2, MErrNoPagerId, 21, {{24, 1}, {13, 1}, {12, 0}}},
    {"wctp", 32, {{2, "1001"}, {20, "Hello"}}, 4, MErrNoWctpUrl, -1, {{22, 1}, {28, 1}, {27, 0}}},
};

class FormAgainTest : public PluginTest {
 protected:
  // The form opened from the command line with these answers; the main menu
  // that follows is closed.
  std::vector<const HostCall*> Open(const Form& form, std::vector<DialogAnswer> answers) {
    host->ClearCalls();
    for (DialogAnswer& answer : answers) host->AnswerDialog(std::move(answer));
    host->AnswerMenu(-1);
    host->OpenFromCommandLine(form.verb);
    return host->CallsOf(HostCall::kDialog);
  }

  DialogAnswer Typed(const Form& form) const {
    DialogAnswer answer;
    answer.texts = form.typed;
    answer.selected = form.choices;
    answer.press = form.send;
    return answer;
  }
};

TEST_F(FormAgainTest, AFailedCheckBringsTheFormBackAsTypedAndTheNextOpeningHasTheChoicesOfTheLastSend) {
  SetRunKind(RunKind::kInteractive);
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.verb);
    const std::vector<const HostCall*> dialogs = Open(form, {Typed(form), {}});
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(form.error)});
    const std::vector<DialogItem>& again = dialogs[1]->opened;
    for (const auto& [item, text] : form.typed) {
      EXPECT_EQ(std::string(again[item].Data), item == form.password ? "" : text) << item;
    }
    for (const auto& [item, selected] : form.choices) EXPECT_EQ(again[item].Selected, selected) << item;
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].Focus != 0, static_cast<int>(i) == form.failing) << i;

    // The next opening: fresh edits, the choices of that Send.
    const std::vector<const HostCall*> next = Open(form, {{}});
    ASSERT_EQ(next.size(), 1u);
    for (const auto& [item, text] : form.typed) EXPECT_EQ(std::string(next[0]->opened[item].Data), "") << item;
    for (const auto& [item, selected] : form.choices) EXPECT_EQ(next[0]->opened[item].Selected, selected) << item;
  }
}

TEST_F(FormAgainTest, AnAnswersFileKeepsTheFirstOpeningsStateAndFlow) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.verb);
    // What a person's Send left is kept, and an answers file does not see it.
    SetRunKind(RunKind::kInteractive);
    const std::vector<DialogItem> first = Open(form, {{}})[0]->opened;
    Open(form, {Typed(form), {}});
    SetRunKind(RunKind::kAnswers);
    const std::vector<const HostCall*> dialogs = Open(form, {Typed(form)});
    ASSERT_EQ(dialogs.size(), 1u);  // the check's box ends the form
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(form.error)});
    for (const auto& [item, selected] : form.choices) {
      EXPECT_EQ(dialogs[0]->opened[item].Selected, first[item].Selected) << item;
      EXPECT_NE(dialogs[0]->opened[item].Selected, selected) << item;
    }
  }
}

}  // namespace
}  // namespace velqo::testing
