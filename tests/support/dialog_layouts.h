// The dialogs as they must open, item by item: the one copy of their
// layouts that every test compares the real dialogs with. The configuration
// dialog's edits are laid out empty, as on a first run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "support/test_host.h"

namespace velqo::testing {

// What an item's Data holds when its dialog opens.
enum LaidText : int {
  kEmptyText = -1,    // nothing
  kMessageText = -2,  // the message field: the editor's text the form was opened with
};

struct LaidItem {
  int type, x1, y1, x2, y2;
  int text;                       // a MsgId, or one of LaidText
  const char* history = nullptr;  // edits with a history list
  int selected = 0;               // check boxes and radio buttons
  int focus = 0;
  uint32_t flags = 0;
};

struct DialogLayout {
  const char* help;  // the dialog's help topic, which names it
  int width, height;
  std::vector<LaidItem> items;
};

const DialogLayout& SnppLayout();
const DialogLayout& SmtpLayout();
const DialogLayout& DtmfLayout();
const DialogLayout& TapLayout();
const DialogLayout& ConfigLayout();
const DialogLayout& WctpLayout();
// All of them, in that order.
std::vector<const DialogLayout*> AllLayouts();

// Every member of every item of `dialog` (a Dialog call as the test host
// recorded it) against `layout`, the message items holding `message` and the
// other texts those of `host`'s language file. Failures are reported with
// the item's index.
void ExpectOpenedAsLaidOut(const HostCall& dialog, const DialogLayout& layout, TestHost& host,
                           const std::string& message);

}  // namespace velqo::testing
