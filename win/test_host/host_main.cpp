// A host for testing velqo.dll under wine: it loads the DLL as the file
// manager does, hands it a startup block whose services answer from a script,
// and writes every call it receives as one JSON line.
//
//   velqo_host.exe DLL SCRIPT RECORD
//
// SCRIPT holds one command a line ("#" lines are comments). In texts, \xNN
// stands for a byte and \\ for a backslash.
//   menu N                   the next menu returns N
//   dialog N                 the next dialog closes with item N (-1: Esc); the
//     text I VALUE           lines up to "end" set the Data of item I
//     selected I N           or its Selected member
//   end
//   button N                 the next box with buttons returns N
//   editor TEXT              adds a line to the editor
//   cursor LINE START END    the editor's cursor line and its selection
//   key VK [STATE]           queues a press of the key in the console input,
//                            with STATE as its control key state (Shift 16)
//   info                     GetPluginInfo, recorded
//   open menu | open command TEXT | open editor
//   configure                Configure(0), its result recorded
//   regset KEY NAME TYPE HEX sets a value under HKEY_CURRENT_USER\KEY
//   regdelete KEY NAME       deletes a value
//   regdump KEY              records every value of HKEY_CURRENT_USER\KEY
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "json_out.h"
#include "support/language_file.h"

namespace velqo::win_host {
namespace {

// Loads a plugin DLL, hands it a table of callbacks and walks a script line by line. Some lines
// only store answers in the globals below; others, such as open and configure, call straight into
// the DLL, which may call the services back before it returns. The services take their answers
// from those globals and append to the record, so an answer has to stand in the script before the
// line that uses it up. The texts and the record must be ready before Run starts, because its
// first plugin call can already reach the services. The globals have no lock, so the services
// count on being called by the thread that runs the script.
constexpr int32_t kModuleNumber = 11;

// One scripted reply to a dialog. The maps are sparse, keyed by item index: an item not named here
// keeps what the plugin put in it. The default press of -1 is also the reply when no dialog was
// scripted.
struct DialogAnswer {
  int press = -1;
  std::map<int, std::string> texts;
  std::map<int, int> selected;
};

// Queues of replies, used oldest first. Run appends to them and the services take from the front,
// so two menu lines answer the next two menus in that order.
struct Script {
  std::deque<int> menus;
  std::deque<DialogAnswer> dialogs;
  std::deque<int> buttons;
};

Script g_script;
std::vector<std::string> g_texts;
// Lines are only ever added, so the text built up so far is seen by each later open.
std::vector<std::string> g_editor;
// The cursor line counts from 0, as it indexes g_editor directly. Both selection ends stay -1
// until a cursor line sets them.
int g_cursor_line = 0, g_sel_start = -1, g_sel_end = -1;
FILE* g_record = nullptr;
// Made-up screen handles: the first save gets 100, the next 101, so a restore in the record can be
// matched to its save.
intptr_t g_next_screen = 100;
const char kMissingText[] = "<no such text>";

// Flushes after each line, so that the calls made so far are in the file even if the plugin then
// crashes the process.
void Record(const JsonObject& object) {
  std::fputs(object.str().c_str(), g_record);
  std::fputc('\n', g_record);
  std::fflush(g_record);
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The doubled backslash is tested before the hex form, so \\x41 comes out as the four
    // characters \x41 and not as a backslash followed by A.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      // For \x41 the two digits give byte 0x41, and the skip of 3 plus the loop's own step passes
      // all four characters. An escape cut short by the end of the text is copied as it stands.
      // Two characters that do not start with a hex number make stoi throw, and nothing here
      // catches that.
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      // A lone backslash before any other character is kept, so Software\Far needs no doubling. A
      // path part that starts with x does: write \\x there.
      out += text[i];
    }
  }
  return out;
}

// Reads a fixed-size character array that may be filled to its last byte without a terminator;
// strnlen stops at the capacity in that case.
std::string Field(const char* data, std::size_t capacity) { return std::string(data, strnlen(data, capacity)); }

// --- The services of the startup block -------------------------------------

const char* WINAPI GetMsgService(int32_t module, int32_t id) {
  // Only a failed lookup is recorded; texts that are found leave no line. An id is a plain index
  // into g_texts, so with 10 texts ids 0 to 9 are valid.
  if (module != kModuleNumber || id < 0 || id >= static_cast<int32_t>(g_texts.size())) {
    Record(JsonObject().Text("call", "getmsg").Number("module", module).Number("id", id));
    return kMissingText;
  }
  // The pointer goes to the plugin without a copy. It stays good because g_texts is filled once
  // before Run and not changed afterwards.
  return g_texts[id].c_str();
}

int32_t WINAPI MenuService(int32_t module, int32_t x, int32_t y, int32_t max_height, uint32_t flags,
                           const char* title, const char* bottom, const char* help, const int32_t* break_keys,
                           int32_t* break_code, const MenuItem* items, int32_t count) {
  // The items are turned into JSON first, so the record shows them as the plugin passed them.
  std::vector<std::string> dumped;
  for (int32_t i = 0; i < count; ++i) {
    dumped.push_back(JsonObject()
                         .Text("text", Field(items[i].Text, sizeof items[i].Text))
                         .Number("selected", items[i].Selected)
                         .Number("checked", items[i].Checked)
                         .Number("separator", items[i].Separator)
                         .str());
  }
  // With no reply queued the menu returns -1. The break keys are recorded only as present or not,
  // and break_code is never written to.
  int result = -1;
  if (!g_script.menus.empty()) {
    result = g_script.menus.front();
    g_script.menus.pop_front();
  }
  Record(JsonObject()
             .Text("call", "menu")
             .Number("module", module)
             .Number("x", x)
             .Number("y", y)
             .Number("max_height", max_height)
             .Number("flags", flags)
             .Text("title", title)
             .Text("bottom", bottom)
             .Text("help", help)
             .Bool("break_keys", break_keys != nullptr)
             .Bool("break_code", break_code != nullptr)
             .Add("items", Array(dumped))
             .Number("result", result));
  return result;
}

std::string DumpItem(const DialogItem& item) {
  JsonObject object;
  object.Number("type", item.Type)
      .Number("x1", item.X1)
      .Number("y1", item.Y1)
      .Number("x2", item.X2)
      .Number("y2", item.Y2)
      .Number("focus", item.Focus)
      .Number("flags", item.Flags)
      .Number("default", item.DefaultButton)
      .Text("data", Field(item.Data, sizeof item.Data));
  // History is read as a text pointer only when the item is an edit field and carries the flag;
  // for the rest the Selected number is recorded instead.
  if ((item.Flags & DIF_HISTORY) != 0 && item.Type == DI_EDIT) {
    object.Text("history", item.History);
  } else {
    object.Number("selected", item.Selected);
  }
  return object.str();
}

int32_t WINAPI DialogService(int32_t module, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* help,
                             DialogItem* items, int32_t count) {
  // Dumped before the answer is applied, so the record holds the dialog as the plugin set it up,
  // not as the script filled it in.
  std::vector<std::string> dumped;
  for (int32_t i = 0; i < count; ++i) dumped.push_back(DumpItem(items[i]));
  DialogAnswer answer;
  // Tells a scripted -1 from the -1 returned because the queue was empty; the result alone would
  // look the same.
  const bool answered = !g_script.dialogs.empty();
  if (answered) {
    answer = g_script.dialogs.front();
    g_script.dialogs.pop_front();
  }
  for (const auto& [index, text] : answer.texts) {
    // An index outside the dialog is skipped without a word, which keeps the writes inside the
    // plugin's array.
    if (index < 0 || index >= count) continue;
    // Cuts the text to leave one byte of Data for the terminator written below. A text that fits
    // is copied whole.
    const std::size_t n = text.size() < sizeof items[index].Data - 1 ? text.size() : sizeof items[index].Data - 1;
    std::memcpy(items[index].Data, text.data(), n);
    items[index].Data[n] = '\0';
  }
  for (const auto& [index, value] : answer.selected) {
    if (index >= 0 && index < count) items[index].Selected = value;
  }
  Record(JsonObject()
             .Text("call", "dialog")
             .Number("module", module)
             .Number("x1", x1)
             .Number("y1", y1)
             .Number("x2", x2)
             .Number("y2", y2)
             .Text("help", help)
             .Number("count", count)
             .Bool("answered", answered)
             .Add("items", Array(dumped))
             .Number("result", answer.press));
  return answer.press;
}

int32_t WINAPI MessageService(int32_t module, uint32_t flags, const char* help, const char* const* items,
                              int32_t count, int32_t buttons) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < count; ++i) texts.push_back(Quote(items[i]));
  int result = 0;
  // A message without buttons must not use up a reply, or later boxes would get the wrong ones. It
  // returns 0, as does a box with buttons when the queue is empty.
  if (buttons > 0 && !g_script.buttons.empty()) {
    result = g_script.buttons.front();
    g_script.buttons.pop_front();
  }
  Record(JsonObject()
             .Text("call", "message")
             .Number("module", module)
             .Number("flags", flags)
             .Text("help", help)
             .Add("texts", Array(texts))
             .Number("buttons", buttons)
             .Number("result", result));
  return result;
}

HostHandle WINAPI SaveScreenService(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // No screen contents are kept; the handle is just a number, and restoring it only writes a line.
  const intptr_t handle = g_next_screen++;
  Record(JsonObject()
             .Text("call", "save")
             .Number("x1", x1)
             .Number("y1", y1)
             .Number("x2", x2)
             .Number("y2", y2)
             .Number("result", handle));
  return reinterpret_cast<HostHandle>(handle);
}

void WINAPI RestoreScreenService(HostHandle screen) {
  Record(JsonObject().Text("call", "restore").Number("handle", reinterpret_cast<intptr_t>(screen)));
}

int32_t WINAPI ViewerService(const char* path, const char* title, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             uint32_t flags) {
  Record(JsonObject()
             .Text("call", "viewer")
             .Text("path", path)
             .Text("title", title)
             .Number("x1", x1)
             .Number("y1", y1)
             .Number("x2", x2)
             .Number("y2", y2)
             .Number("flags", flags));
  // Reports success without showing anything; the path and title in the record are the only trace
  // of the call.
  return 1;
}

int32_t WINAPI EditorControlService(int32_t command, void* param) {
  if (command == ECTL_GETINFO) {
    auto* info = static_cast<EditorInfo*>(param);
    // Only the line count is filled in; the other fields keep what the caller had there.
    info->TotalLines = static_cast<int32_t>(g_editor.size());
    return 1;
  }
  if (command == ECTL_GETSTRING) {
    auto* line = static_cast<EditorLine*>(param);
    // -1 asks for the cursor line. After "cursor 2 0 5", a request for -1 reads g_editor[2],
    // provided at least three lines were added; otherwise the call returns 0.
    const int number = line->StringNumber == -1 ? g_cursor_line : line->StringNumber;
    if (number < 0 || number >= static_cast<int>(g_editor.size())) return 0;
    // Points into g_editor itself. A later editor line in the script may move the strings, so the
    // pointer is good only during the current plugin call.
    line->StringText = g_editor[number].c_str();
    line->StringEOL = "\r\n";
    line->StringLength = static_cast<int32_t>(g_editor[number].size());
    // The selection belongs to the cursor line alone; other lines report -1 for both ends.
    line->SelStart = number == g_cursor_line ? g_sel_start : -1;
    line->SelEnd = number == g_cursor_line ? g_sel_end : -1;
    return 1;
  }
  // Commands not handled above are refused with 0 and recorded, whereas the two handled ones leave
  // no line.
  Record(JsonObject().Text("call", "editor").Number("command", command));
  return 0;
}

// --- The commands of the script ------------------------------------------------

struct Plugin {
  // Entry points looked up in the DLL by name. main refuses to go on unless all four are found, so
  // the code that uses them does not test for null.
  PluginSetStartupInfo set_startup_info = nullptr;
  PluginGetPluginInfo get_plugin_info = nullptr;
  PluginOpenPlugin open_plugin = nullptr;
  PluginConfigure configure = nullptr;
};

std::string StringList(const char* const* strings, int32_t count) {
  std::vector<std::string> out;
  // A null list gives an empty array whatever the count says.
  for (int32_t i = 0; strings != nullptr && i < count; ++i) out.push_back(Quote(strings[i]));
  return Array(out);
}

void RecordInfo(const Plugin& plugin) {
  PluginInfo info;
  // Filled with a pattern rather than zeros, so that a number the plugin forgot to set shows up in
  // the record instead of passing for 0.
  std::memset(&info, 0xCC, sizeof info);
  plugin.get_plugin_info(&info);
  Record(JsonObject()
             .Text("call", "info")
             .Number("size", info.StructSize)
             .Number("flags", info.Flags)
             .Number("disk_count", info.DiskMenuStringsNumber)
             .Add("menu", StringList(info.PluginMenuStrings, info.PluginMenuStringsNumber))
             .Add("config", StringList(info.PluginConfigStrings, info.PluginConfigStringsNumber))
             .Text("prefix", info.CommandPrefix));
}

void QueueKey(WORD virtual_key, DWORD control_state) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Zeroed, so the character of the key stays 0: a reader must go by the virtual key code and the
  // control state.
  INPUT_RECORD events[2]{};
  for (int i = 0; i < 2; ++i) {
    events[i].EventType = KEY_EVENT;
    // A press is two events, key down and then key up. They wait in the console input, so the key
    // line must come before the line that makes the plugin read them.
    events[i].Event.KeyEvent.bKeyDown = i == 0;
    events[i].Event.KeyEvent.wRepeatCount = 1;
    events[i].Event.KeyEvent.wVirtualKeyCode = virtual_key;
    events[i].Event.KeyEvent.dwControlKeyState = control_state;
  }
  DWORD written = 0;
  // The write fails when standard input is not a console; the record then says queued false and
  // the script goes on.
  const BOOL ok = WriteConsoleInputA(input, events, 2, &written);
  Record(JsonObject()
             .Text("call", "key")
             .Number("key", virtual_key)
             .Number("state", control_state)
             .Bool("queued", ok && written == 2));
}

std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  // Two hex digits and the terminator.
  char pair[3];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

void RegDump(const std::string& key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    // A missing key is recorded as exists false, which differs from a key without values: that one
    // gives exists true and an empty list.
    Record(JsonObject().Text("call", "regdump").Text("key", key_path).Bool("exists", false));
    return;
  }
  std::vector<std::string> values;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Both sizes go in as the room available and come back as the length used, so they have to be
    // set afresh for each value.
    DWORD name_size = sizeof name;
    DWORD type = 0;
    std::vector<unsigned char> data(4096);
    DWORD data_size = static_cast<DWORD>(data.size());
    if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data.data(), &data_size) != ERROR_SUCCESS) break;
    // Cuts the buffer down to the bytes the value really has, so the hex text carries no padding.
    data.resize(data_size);
    values.push_back(JsonObject().Text("name", name).Number("type", type).Text("hex", Hex(data)).str());
  }
  RegCloseKey(key);
  Record(JsonObject().Text("call", "regdump").Text("key", key_path).Bool("exists", true).Add("values",
                                                                                              Array(values)));
}

void RegSet(const std::string& key_path, const std::string& name, DWORD type, const std::string& hex) {
  std::vector<unsigned char> data;
  // Each pair of digits is one byte: "01000000" with type 4 stores 01 00 00 00, which is the DWORD
  // 1. An empty text stores a value with no data.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) data.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  HKEY key = nullptr;
  // Creates the key if it is missing, so a script can start from nothing. The rc is carried on to
  // the write, and "ok" is true only if both steps worked.
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
  }
  Record(JsonObject().Text("call", "regset").Text("name", name).Bool("ok", rc == ERROR_SUCCESS));
}

void RegDelete(const std::string& key_path, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    // Neither a missing key nor a missing value is reported; a regdump afterwards shows the
    // outcome.
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
}

// Splits off the first word of `rest`.
std::string Word(std::string* rest) {
  const std::size_t start = rest->find_first_not_of(' ');
  if (start == std::string::npos) {
    rest->clear();
    return {};
  }
  const std::size_t end = rest->find(' ', start);
  // Just one space after the word is dropped and the remainder is left untouched. From "  text 3
  // a b" come "text", then "3", and " a b" remains with its leading space, so texts may hold and
  // begin with spaces.
  std::string word = rest->substr(start, end == std::string::npos ? std::string::npos : end - start);
  *rest = end == std::string::npos ? std::string() : rest->substr(end + 1);
  return word;
}

int Run(const Plugin& plugin, const std::string& module_path, std::istream& script) {
  StartupInfo startup{};
  startup.StructSize = sizeof startup;
  // The block starts zeroed and one byte is held back, so the name ends in a terminator even when
  // it is cut.
  std::strncpy(startup.ModuleName, module_path.c_str(), sizeof startup.ModuleName - 1);
  startup.ModuleNumber = kModuleNumber;
  startup.RootKey = "Software\\Far\\Plugins";
  startup.Menu = MenuService;
  startup.Dialog = DialogService;
  startup.Message = MessageService;
  startup.GetMsg = GetMsgService;
  startup.SaveScreen = SaveScreenService;
  startup.RestoreScreen = RestoreScreenService;
  startup.Viewer = ViewerService;
  startup.EditorControl = EditorControlService;
  // Comes before any script line, since the other entry points may depend on the services handed
  // over here.
  plugin.set_startup_info(&startup);
  // The plugin keeps its own copy: the block may change or go away.
  std::memset(&startup, 0, sizeof startup);

  std::string line;
  DialogAnswer* open_dialog = nullptr;
  while (std::getline(script, line)) {
    // The script is opened in binary mode, so files with Windows line ends still carry the
    // carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A comment needs its # in the first column; an indented one would be taken as an unknown
    // command and end the run.
    if (line.empty() || line[0] == '#') continue;
    std::string rest = line;
    const std::string command = Word(&rest);
    // Between dialog and end only text, selected and end are accepted. No plugin call can happen
    // there, so the dialog being filled cannot be taken off the queue while open_dialog points to
    // it.
    if (open_dialog != nullptr) {
      if (command == "end") {
        open_dialog = nullptr;
      } else if (command == "text") {
        const int index = std::stoi(Word(&rest));
        // Takes the whole remainder of the line, spaces included. Naming the same item twice keeps
        // the later text.
        open_dialog->texts[index] = Unescape(rest);
      } else if (command == "selected") {
        const int index = std::stoi(Word(&rest));
        open_dialog->selected[index] = std::stoi(Word(&rest));
      } else {
        std::fprintf(stderr, "unknown dialog line: %s\n", line.c_str());
        return 2;
      }
    } else if (command == "menu") {
      g_script.menus.push_back(std::stoi(Word(&rest)));
    } else if (command == "dialog") {
      g_script.dialogs.push_back(DialogAnswer{std::stoi(Word(&rest)), {}, {}});
      open_dialog = &g_script.dialogs.back();
    } else if (command == "button") {
      g_script.buttons.push_back(std::stoi(Word(&rest)));
    } else if (command == "editor") {
      g_editor.push_back(Unescape(rest));
    } else if (command == "cursor") {
      g_cursor_line = std::stoi(Word(&rest));
      g_sel_start = std::stoi(Word(&rest));
      g_sel_end = std::stoi(Word(&rest));
    } else if (command == "key") {
      const WORD key = static_cast<WORD>(std::stoi(Word(&rest)));
      const std::string state = Word(&rest);
      QueueKey(key, state.empty() ? 0 : static_cast<DWORD>(std::stoul(state)));
    } else if (command == "info") {
      RecordInfo(plugin);
    } else if (command == "open") {
      const std::string from = Word(&rest);
      HostHandle result = nullptr;
      if (from == "menu") {
        result = plugin.open_plugin(0, 0);
      } else if (from == "command") {
        // Kept in a local so that the characters outlive the call that receives their address as a
        // number.
        const std::string text = Unescape(rest);
        result = plugin.open_plugin(OPEN_COMMANDLINE, reinterpret_cast<intptr_t>(text.c_str()));
      } else if (from == "editor") {
        result = plugin.open_plugin(OPEN_EDITOR, 0);
      }
      Record(JsonObject().Text("call", "open").Text("from", from).Number("result",
                                                                          reinterpret_cast<intptr_t>(result)));
    } else if (command == "configure") {
      const int32_t result = plugin.configure(0);
      Record(JsonObject().Text("call", "configure").Number("result", result));
    } else if (command == "regset") {
      // Words end at a space, so a key with a space is written with \x20, as in My\x20Key. The
      // value name is not unescaped and cannot hold one.
      const std::string key = Unescape(Word(&rest));
      const std::string name = Word(&rest);
      const DWORD type = static_cast<DWORD>(std::stoul(Word(&rest)));
      RegSet(key, name, type, Word(&rest));
    } else if (command == "regdelete") {
      const std::string key = Unescape(Word(&rest));
      RegDelete(key, Word(&rest));
    } else if (command == "regdump") {
      // The key is the whole remainder here, so spaces in it may be written directly.
      RegDump(Unescape(rest));
    } else {
      std::fprintf(stderr, "unknown command: %s\n", line.c_str());
      return 2;
    }
  }
  // Replies nobody asked for mean that the plugin showed fewer boxes than the script expected.
  // They are recorded, but the run still returns 0, so whoever reads the record has to look for
  // this line.
  if (!g_script.menus.empty() || !g_script.dialogs.empty() || !g_script.buttons.empty()) {
    Record(JsonObject()
               .Text("call", "leftover")
               .Number("menus", static_cast<int64_t>(g_script.menus.size()))
               .Number("dialogs", static_cast<int64_t>(g_script.dialogs.size()))
               .Number("buttons", static_cast<int64_t>(g_script.buttons.size())));
  }
  return 0;
}

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  // Gives null when the DLL has no such name. The type is taken on trust from the caller: nothing
  // compares it with the real function.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace
}  // namespace velqo::win_host

int main(int argc, char** argv) {
  using namespace velqo::win_host;
  // The DLL reads and writes these structures by their binary layout, so a change of packing or
  // field size has to stop the build.
  static_assert(sizeof(StartupInfo) == 336 && sizeof(DialogItem) == 548 && sizeof(PluginInfo) == 40);
  if (argc != 4) {
    std::fprintf(stderr, "usage: velqo_host DLL SCRIPT RECORD\n");
    return 2;
  }
  char module_path[MAX_PATH];
  // The full path is needed twice: as the module name given to the plugin, and to find the folder
  // that holds the texts.
  if (GetFullPathNameA(argv[1], sizeof module_path, module_path, nullptr) == 0) return 2;
  HMODULE module = LoadLibraryA(module_path);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", module_path, GetLastError());
    // Exit code 3 means the DLL could not be used; 2 stands for bad arguments, files or script
    // lines.
    return 3;
  }
  Plugin plugin{Export<PluginSetStartupInfo>(module, "SetStartupInfo"),
                Export<PluginGetPluginInfo>(module, "GetPluginInfo"), Export<PluginOpenPlugin>(module, "OpenPlugin"),
                Export<PluginConfigure>(module, "Configure")};
  if (!plugin.set_startup_info || !plugin.get_plugin_info || !plugin.open_plugin || !plugin.configure) {
    std::fprintf(stderr, "an entry point is missing\n");
    return 3;
  }
  std::string folder = module_path;
  // Keeps the last backslash: C:\t\velqo.dll becomes C:\t\, ready for a file name to be added.
  folder.erase(folder.rfind('\\') + 1);
  g_texts = velqo::testing::ReadLanguageTexts(folder + "VelqoEng.lng");
  // Binary mode keeps each line end a single newline byte on Windows too.
  g_record = std::fopen(argv[3], "wb");
  std::ifstream script(argv[2], std::ios::binary);
  if (g_record == nullptr || !script) {
    std::fprintf(stderr, "cannot open the script or the record\n");
    return 2;
  }
  const int rc = Run(plugin, module_path, script);
  std::fclose(g_record);
  // Unloaded only after Run has returned, when no further call goes through the plugin's function
  // pointers.
  FreeLibrary(module);
  return rc;
}
