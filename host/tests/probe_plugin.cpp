// A plugin that calls the host's services in known ways and writes what it
// got back to the file named by $VELQO_PROBE_OUT, one fact a line, texts in
// hexadecimal so that their exact bytes show. Opened from the command line
// as "probe:WORD": dialog, boxes, menu, screens, later; with the outbox's
// command text ("outbox --retry", as --retry and --outbox give it), boxes,
// then a menu; from the editor it reads the editor's text; Configure writes
// "configured". The kind of run that the host tells through the Linux
// module's export is written as "kind WORD".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host_interface/host_records.h"

namespace {

// The host's record as copied by SetStartupInfo; every service call below goes through it, so that
// export has to run first.
StartupInfo g_host;
// Shared by Put, which fills it, and Dialog, which reads the user's changes back from it after the
// host returns.
DialogItem g_items[16];

// Appends and closes the file for each fact, so what was learned so far is already written if a
// later host call never returns. Without the variable nothing is written.
void Out(const std::string& line) {
  const char* path = std::getenv("VELQO_PROBE_OUT");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// The bytes are read as unsigned because a negative char would be widened with its sign: 0x8f
// could print as ffffff8f and be cut by the buffer. An empty text gives "-", so that each field of
// a line stays visible.
std::string Hex(const char* text) {
  std::string out;
  char byte[4];
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    std::snprintf(byte, sizeof byte, "%02x", *c);
    out += byte;
  }
  return out.empty() ? "-" : out;
}

// Clears the whole item before filling it, so nothing from an earlier dialog remains, and returns
// it for the fields that only some items need. The text must fit in Data, since strcpy does not
// check.
DialogItem& Put(int index, int32_t type, int x1, int y1, int x2, int y2, const char* data) {
  DialogItem& item = g_items[index];
  item = DialogItem{};
  item.Type = type;
  item.X1 = x1;
  item.Y1 = y1;
  item.X2 = x2;
  item.Y2 = y2;
  std::strcpy(item.Data, data);
  return item;
}

void Dialog() {
  Put(0, DI_DOUBLEBOX, 0, 0, 50, 11, "Probe");
  Put(1, DI_TEXT, 2, 1, 0, 0, "Name:");
  DialogItem& name = Put(2, DI_EDIT, 10, 1, 30, 1, "start");
  name.Flags = DIF_HISTORY;
  name.History = "probe_history";
  name.Focus = 1;
  Put(3, DI_TEXT, 2, 2, 0, 0, "Secret:");
  Put(4, DI_PSWEDIT, 10, 2, 30, 2, "hunter2");
  Put(5, DI_SINGLEBOX, 1, 3, 49, 6, "Options");
  Put(6, DI_CHECKBOX, 3, 4, 0, 0, "First").Selected = 1;
  Put(7, DI_CHECKBOX, 3, 5, 0, 0, "Second");
  // The group flag on items 8 and 10 splits the four radio buttons into two groups, 8 to 9 and 10
  // to 11, each with its first button chosen.
  DialogItem& alpha = Put(8, DI_RADIOBUTTON, 20, 4, 0, 0, "Alpha");
  alpha.Flags = DIF_GROUP;
  alpha.Selected = 1;
  Put(9, DI_RADIOBUTTON, 20, 5, 0, 0, "Beta");
  DialogItem& gamma = Put(10, DI_RADIOBUTTON, 34, 4, 0, 0, "Gamma");
  gamma.Flags = DIF_GROUP;
  gamma.Selected = 1;
  Put(11, DI_RADIOBUTTON, 34, 5, 0, 0, "Delta");
  Put(12, DI_TEXT, 2, 7, 0, 0, "Short:");
  Put(13, DI_EDIT, 10, 7, 17, 7, "");
  Put(14, DI_BUTTON, 10, 9, 0, 0, "OK");
  Put(15, DI_BUTTON, 20, 9, 0, 0, "Cancel");
  // The count must match the 16 items put above, and the loop below reports the same number.
  const int result = g_host.Dialog(g_host.ModuleNumber, -1, -1, 50, 11, "Probe", g_items, 16);
  Out("result " + std::to_string(result));
  for (int i = 0; i < 16; ++i) {
    const DialogItem& item = g_items[i];
    // Only check boxes and radio buttons have a state worth reporting; the others show "-" in its
    // place.
    const bool choice = item.Type == DI_CHECKBOX || item.Type == DI_RADIOBUTTON;
    Out("item " + std::to_string(i) + " " + (choice ? std::to_string(item.Selected) : "-") + " " + Hex(item.Data));
  }
}

void Boxes() {
  const char* wide[] = {"Sending", "The wider box, line one: wider than any other box shows", "wider two",
                        "wider three", "wider four", "wider five"};
  g_host.Message(g_host.ModuleNumber, 0, nullptr, wide, 6, 0);
  const char* status[] = {"Sending", "Connecting to the server", "\x01", "Press Esc to stop"};
  g_host.Message(g_host.ModuleNumber, 0, nullptr, status, 4, 0);
  const char* warning[] = {"Error", "Something failed", "Retry", "Give up"};
  Out("box " + std::to_string(g_host.Message(g_host.ModuleNumber, FMSG_WARNING, nullptr, warning, 4, 2)));
}

void Menu() {
  MenuItem items[4]{};
  std::strcpy(items[0].Text, "Zero");
  std::strcpy(items[1].Text, "-");
  // The separator takes a place in the array, so "Two" has index 2 and not 1.
  items[1].Separator = 1;
  std::strcpy(items[2].Text, "Two");
  items[2].Selected = 1;
  std::strcpy(items[3].Text, "\x92\xe0\xa8");  // "Три"
  items[3].Checked = 1;
  Out("menu " + std::to_string(g_host.Menu(g_host.ModuleNumber, -1, -1, 0, 0, "Probe menu", "bottom", "Menu",
                                           nullptr, nullptr, items, 4)));
}

// The dialog once the test has had its time to type ahead: it makes the
// file $VELQO_PROBE_OUT.go when it has, within 15 seconds.
void Later() {
  const char* waiting[] = {"Waiting", "for the test"};
  g_host.Message(g_host.ModuleNumber, 0, nullptr, waiting, 2, 0);
  const char* out = std::getenv("VELQO_PROBE_OUT");
  const std::string go = std::string(out != nullptr ? out : "") + ".go";
  for (int tenth = 0; tenth < 150; ++tenth) {
    if (std::FILE* file = std::fopen(go.c_str(), "r")) {
      std::fclose(file);
      break;
    }
    timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  Dialog();
}

void Screens() {
  HostHandle outer = g_host.SaveScreen(0, 0, -1, -1);
  const char* status[] = {"Sending", "step"};
  g_host.Message(g_host.ModuleNumber, 0, nullptr, status, 2, 0);
  // Saved while the message is up, so the two saves cover different screens; they are restored in
  // reverse order, the inner one first.
  HostHandle inner = g_host.SaveScreen(0, 0, -1, -1);
  g_host.RestoreScreen(inner);
  g_host.RestoreScreen(outer);
  Out(std::string("screens ") + (outer != nullptr && outer != inner ? "distinct" : "same"));
}

void Editor() {
  EditorLine cursor{};
  cursor.StringNumber = -1;
  const int got = g_host.EditorControl(ECTL_GETSTRING, &cursor);
  // The record starts zeroed, so a host that answers 0 and fills nothing leaves a null text,
  // written as "-".
  Out("cursor " + std::to_string(got) + " " + Hex(cursor.StringText != nullptr ? cursor.StringText : "") + " " +
      std::to_string(cursor.SelStart) + " " + std::to_string(cursor.SelEnd));
  // If the call fails, TotalLines stays 0 and the loop reads no lines.
  EditorInfo info{};
  g_host.EditorControl(ECTL_GETINFO, &info);
  Out("lines " + std::to_string(info.TotalLines));
  for (int n = 0; n < info.TotalLines; ++n) {
    EditorLine line{};
    line.StringNumber = n;
    g_host.EditorControl(ECTL_GETSTRING, &line);
    Out("line " + std::to_string(n) + " " + Hex(line.StringText) + " " + Hex(line.StringEOL));
  }
}

}  // namespace

extern "C" {

VELQO_EXPORT void SetStartupInfo(const StartupInfo* info) { std::memcpy(&g_host, info, sizeof g_host); }

VELQO_EXPORT void GetPluginInfo(PluginInfo* info) {
  // Static, because the host reads the strings through the pointer after this function has
  // returned.
  static const char* const strings[] = {"Probe"};
  *info = PluginInfo{};
  info->StructSize = sizeof *info;
  info->Flags = PF_EDITOR;
  info->PluginMenuStrings = strings;
  info->PluginMenuStringsNumber = 1;
  info->CommandPrefix = "probe";
}

VELQO_EXPORT HostHandle OpenPlugin(int32_t open_from, std::intptr_t item) {
  Out(std::string("module ") + g_host.ModuleName);
  Out("msg0 " + Hex(g_host.GetMsg(g_host.ModuleNumber, 0)));
  if (open_from == OPEN_EDITOR) Editor();
  if (open_from == OPEN_COMMANDLINE) {
    const std::string word = reinterpret_cast<const char*>(item);
    Out("item " + Hex(word.c_str()));
    if (word == "dialog") Dialog();
    if (word == "boxes") Boxes();
    if (word == "menu") Menu();
    if (word == "screens") Screens();
    // The outbox's command text of --retry and --outbox: a run that nobody
    // watches, and that asks anyway.
    if (word.rfind("outbox ", 0) == 0) {
      Boxes();
      Menu();
    }
    if (word == "later") Later();
  }
  return InvalidHostHandle();
}

VELQO_EXPORT int VelqoSetRunKind(const char* kind) {
  Out(std::string("kind ") + (kind != nullptr ? kind : "(null)"));
  return 1;
}

VELQO_EXPORT int32_t Configure(int32_t) {
  Out("configured");
  return -1;
}

}  // extern "C"
