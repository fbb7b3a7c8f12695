/*
 * Answers the plugin's calls into the host. Each service function turns the raw arguments into a
 * request, with nulls and negative counts made harmless, and passes it to the current HostSession
 * through Guarded. The session's method asks the frontend, notes the call and its result in the
 * transcript, and returns the result to the plugin. A RunEnd thrown on the way is recorded by
 * Answered for menus, dialogs and messages, then caught by Guarded, which ends the process through
 * EndRun. The session also tracks whether the plugin asked anything and how its main menu was
 * left, which UserLeft reports.
 */
#include "host_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "cp866_text.h"
#include "dialog_model.h"
#include "error_output.h"

namespace velqo::host {
namespace {

// The plugin calls plain function pointers that carry no session, so the services find theirs
// here. They use it unchecked: a block's services may be called only while a session lives. The
// pointer owns nothing.
HostSession* g_session = nullptr;

// The help topic of the plugin's main menu: the contents of its help.
constexpr char kContentsTopic[] = "Contents";

using Members = std::vector<std::pair<std::string, std::string>>;

// Building a std::string from a null pointer is undefined, so a text the plugin leaves out becomes
// an empty one.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Runs one service body; whatever it throws ends the run here, so that
// nothing thrown ever unwinds through the plugin.
template <typename Body>
auto Guarded(const char* call, Body body) -> decltype(body()) {
  // No return is needed after the handlers, because EndRun does not come back. RunEnd has a
  // handler of its own since it is no std::exception: the last one would lose its status and
  // message.
  try {
    return body();
  } catch (const RunEnd& end) {
    g_session->EndRun(end);
  } catch (const std::exception& error) {
    g_session->EndRun(RunEnd{1, std::string(call) + ": " + error.what()});
  } catch (...) {
    g_session->EndRun(RunEnd{1, std::string(call) + " failed"});
  }
}

const char* VELQO_STDCALL GetMsgService(int32_t, int32_t id) {
  return Guarded("GetMsg", [&] { return g_session->GetMsg(id); });
}

int32_t VELQO_STDCALL MenuService(int32_t, int32_t x, int32_t y, int32_t max_height, uint32_t flags,
                                  const char* title, const char* bottom, const char* help, const int32_t*,
                                  int32_t* break_code, const MenuItem* items, int32_t count) {
  return Guarded("Menu", [&] {
    // Set before anything else, so the plugin finds -1 here whatever the menu returns.
    if (break_code != nullptr) *break_code = -1;
    // A null item array counts as no items, so later loops over the count never touch it. The help
    // pointer also goes on as given, for the transcript.
    MenuRequest request{x, y, max_height, flags, Text(title), Text(bottom), items, items != nullptr ? count : 0,
                        Text(help)};
    if (request.count < 0) request.count = 0;
    return g_session->Menu(request, help);
  });
}

int32_t VELQO_STDCALL DialogService(int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* help,
                                    DialogItem* items, int32_t count) {
  return Guarded("Dialog", [&] {
    DialogRequest request{x1, y1, x2, y2, items, items != nullptr && count > 0 ? count : 0, Text(help)};
    return g_session->Dialog(request, help);
  });
}

int32_t VELQO_STDCALL MessageService(int32_t, uint32_t flags, const char* help, const char* const* items,
                                     int32_t count, int32_t buttons) {
  return Guarded("Message", [&] {
    MessageRequest request;
    request.flags = flags;
    // The count is put right before the buttons are measured against it.
    if (items == nullptr || count < 0) count = 0;
    if (buttons < 0) buttons = 0;
    // The title is never a button.
    if (buttons > count - 1) buttons = count > 0 ? count - 1 : 0;
    // The buttons are the last entries of the array: with 5 items and 2 buttons, items 0 to 2 are
    // the title and lines, 3 and 4 the captions. Asking for 5 buttons with 3 items leaves 2.
    for (int i = 0; i < count; ++i) {
      (i < count - buttons ? request.lines : request.buttons).push_back(Text(items[i]));
    }
    return g_session->Message(request, help);
  });
}

HostHandle VELQO_STDCALL SaveScreenService(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return Guarded("SaveScreen", [&] { return g_session->SaveScreen(x1, y1, x2, y2); });
}

void VELQO_STDCALL RestoreScreenService(HostHandle handle) {
  Guarded("RestoreScreen", [&] { g_session->RestoreScreen(handle); });
}

int32_t VELQO_STDCALL ViewerService(const char* path, const char* title, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, uint32_t flags) {
  return Guarded("Viewer", [&] { return g_session->Viewer(path, title, x1, y1, x2, y2, flags); });
}

int32_t VELQO_STDCALL EditorControlService(int32_t command, void* param) {
  return Guarded("EditorControl", [&] { return g_session->EditorControl(command, param); });
}

// The services that the plugin never calls get one that does nothing.
void VELQO_STDCALL UnusedService() {}

// Runs the frontend's part of a call; a call that ends the run still leaves
// its line in the transcript, with the reason.
template <typename Call>
int Answered(Transcript& transcript, Members& members, Call call) {
  // The caller's members already hold the call's arguments, and an "error" member takes the place
  // of the result. The line must be written before the rethrow, since Guarded then closes the
  // transcript and exits.
  try {
    return call();
  } catch (const RunEnd& end) {
    members.emplace_back("error", JsonString(end.message));
    transcript.Write(members);
    throw;
  }
}

std::vector<std::string> ItemsJson(const DialogItem* items, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(JsonItem(items[i]));
  return out;
}

std::vector<std::string> TextsJson(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& text : texts) out.push_back(JsonString(Cp866ToUtf8(text)));
  return out;
}

}  // namespace

HostSession::HostSession(Frontend& frontend, Transcript& transcript, HistoryStore& history,
                         const LanguageFile& language, EditorSource editor)
    : frontend_(frontend), transcript_(transcript), history_(history), language_(language), editor_(std::move(editor)) {
  // The latest session takes over the services. The frontend, transcript, history and language are
  // held by reference and must outlive it.
  g_session = this;
}

HostSession::~HostSession() {
  // Destroying an older session must not cut off a newer one that has taken its place.
  if (g_session == this) g_session = nullptr;
}

StartupInfo HostSession::Block(const std::string& module_path, int module_number) const {
  StartupInfo block{};
  block.StructSize = sizeof block;
  // One byte less than the field is copied, so the zero already in its last byte ends a path that
  // had to be cut; strncpy adds none in that case.
  std::strncpy(block.ModuleName, module_path.c_str(), sizeof block.ModuleName - 1);
  block.ModuleNumber = module_number;
  block.RootKey = "";
  block.Menu = MenuService;
  block.Dialog = DialogService;
  block.Message = MessageService;
  block.GetMsg = GetMsgService;
  block.Control = UnusedService;
  block.SaveScreen = SaveScreenService;
  block.RestoreScreen = RestoreScreenService;
  block.GetDirList = UnusedService;
  block.GetPluginDirList = UnusedService;
  block.FreeDirList = UnusedService;
  block.Viewer = ViewerService;
  block.Editor = UnusedService;
  block.CmpName = UnusedService;
  block.CharTable = UnusedService;
  block.Text = UnusedService;
  block.EditorControl = EditorControlService;
  return block;
}

const char* HostSession::GetMsg(int id) const {
  // An unknown number gives an empty text, not null. The pointer otherwise leads into the language
  // file's own strings and holds as long as they are unchanged.
  if (id < 0 || id >= static_cast<int>(language_.texts.size())) return "";
  return language_.texts[static_cast<std::size_t>(id)].c_str();
}

int HostSession::Menu(const MenuRequest& request, const char* help) {
  std::vector<std::string> items;
  for (int i = 0; i < request.count; ++i) {
    const MenuItem& item = request.items[i];
    // The text may fill its field with no terminator, so the length is bounded by the field's
    // size.
    std::string json = "{\"text\":" + JsonString(Cp866ToUtf8(std::string(item.Text, strnlen(item.Text, sizeof item.Text))));
    if (item.Selected) json += ",\"selected\":" + JsonNumber(item.Selected);
    if (item.Checked) json += ",\"checked\":" + JsonNumber(item.Checked);
    if (item.Separator) json += ",\"separator\":" + JsonNumber(item.Separator);
    items.push_back(json + "}");
  }
  // Built before the frontend is asked, so that a call that ends the run still has its arguments
  // on record.
  Members members{{"call", JsonString("menu")},
                  {"x", JsonNumber(request.x)},
                  {"y", JsonNumber(request.y)},
                  {"max_height", JsonNumber(request.max_height)},
                  {"flags", JsonNumber(request.flags)},
                  {"title", JsonCp866(request.title.c_str())},
                  {"bottom", JsonCp866(request.bottom.c_str())},
                  {"help", JsonCp866(help)},
                  {"items", JsonArray(items)}};
  const int result = Answered(transcript_, members, [&] { return frontend_.Menu(request); });
  asked_ = true;
  // Set anew by each menu: Esc in a submenu with another help topic clears it, and so does
  // choosing an item in the main menu.
  left_main_menu_ = result == -1 && request.help == kContentsTopic;
  members.emplace_back("result", JsonNumber(result));
  transcript_.Write(members);
  return result;
}

int HostSession::Dialog(const DialogRequest& request, const char* help) {
  // Texts are read up to their field's capacity at most.
  for (int i = 0; i < request.count; ++i) request.items[i].Data[sizeof request.items[i].Data - 1] = '\0';
  // The frontend edits the items in place, so "opened" has to be taken now; "closed" is made from
  // the same array afterwards.
  Members members{{"call", JsonString("dialog")},
                  {"x1", JsonNumber(request.x1)},
                  {"y1", JsonNumber(request.y1)},
                  {"x2", JsonNumber(request.x2)},
                  {"y2", JsonNumber(request.y2)},
                  {"help", JsonCp866(help)},
                  {"opened", JsonArray(ItemsJson(request.items, request.count))}};
  asked_ = true;
  left_main_menu_ = false;
  const int result = Answered(transcript_, members, [&] { return frontend_.Dialog(request, history_); });
  // A dialog closed by a button keeps what was typed in each edit's history.
  if (result >= 0 && result < request.count && request.items[result].Type == DI_BUTTON) {
    for (int i = 0; i < request.count; ++i) {
      const std::string name = HistoryName(request.items[i]);
      // Add drops empty texts itself. Where two edits share a list, the later item ends up on top.
      // The dialog's result does not depend on the list being written.
      if (!name.empty()) history_.Add(name, ItemData(request.items[i]));
    }
  }
  members.emplace_back("closed", JsonArray(ItemsJson(request.items, request.count)));
  members.emplace_back("result", JsonNumber(result));
  transcript_.Write(members);
  return result;
}

int HostSession::Message(const MessageRequest& request, const char* help) {
  Members members{{"call", JsonString("message")},
                  {"flags", JsonNumber(request.flags)},
                  {"warning", JsonBool((request.flags & FMSG_WARNING) != 0)},
                  {"help", JsonCp866(help)},
                  {"texts", JsonArray(TextsJson(request.lines))},
                  {"buttons", JsonArray(TextsJson(request.buttons))}};
  // A box without buttons is only drawn and waits for no answer, so it leaves both flags alone:
  // Esc in the main menu still counts as leaving if such a box follows.
  if (!request.buttons.empty()) {
    asked_ = true;
    left_main_menu_ = false;
  }
  const int result = Answered(transcript_, members, [&] { return frontend_.Message(request); });
  members.emplace_back("result", JsonNumber(result));
  transcript_.Write(members);
  return result;
}

HostHandle HostSession::SaveScreen(int x1, int y1, int x2, int y2) {
  // Numbers count up from 1 and are not used again, which keeps them off the 0 and -1 that the
  // frontend rules out. The area is only recorded; the whole screen is saved.
  const std::intptr_t handle = next_screen_++;
  frontend_.SaveScreen(handle);
  transcript_.Write({{"call", JsonString("save_screen")},
                     {"area", JsonArray({JsonNumber(x1), JsonNumber(y1), JsonNumber(x2), JsonNumber(y2)})},
                     {"handle", JsonNumber(handle)}});
  // The handle is the number dressed as a pointer and must never be dereferenced; RestoreScreen
  // turns it back.
  return reinterpret_cast<HostHandle>(handle);
}

void HostSession::RestoreScreen(HostHandle handle) {
  const std::intptr_t number = reinterpret_cast<std::intptr_t>(handle);
  // A number that names no saved screen is only marked in the transcript; the plugin is told
  // nothing.
  const bool known = frontend_.RestoreScreen(number);
  transcript_.Write({{"call", JsonString("restore_screen")}, {"handle", JsonNumber(number)}, {"known", JsonBool(known)}});
}

int HostSession::Viewer(const char* path, const char* title, int x1, int y1, int x2, int y2, uint32_t flags) {
  // Paths are file-system bytes: the module's path went to the plugin as
  // such, and the plugin hands back paths made from it.
  const std::string file = Text(path);
  Members members{{"call", JsonString("viewer")},
                  {"path", JsonString(file)},
                  {"title", JsonCp866(title)},
                  {"area", JsonArray({JsonNumber(x1), JsonNumber(y1), JsonNumber(x2), JsonNumber(y2)})},
                  {"flags", JsonNumber(flags)}};
  // Opening a file counts as asking the user something, so an earlier Esc in the main menu no
  // longer means that they left.
  asked_ = true;
  left_main_menu_ = false;
  const bool shown = frontend_.Viewer(file);
  members.emplace_back("result", JsonBool(shown));
  transcript_.Write(members);
  return shown ? 1 : 0;
}

int HostSession::EditorControl(int command, void* param) const {
  // The source is asked again at each call, so the session keeps no editor pointer between calls.
  // Without a source or an editor the plugin gets 0. These calls are not put in the transcript.
  const EditorDocument* editor = editor_ ? editor_() : nullptr;
  return editor != nullptr ? editor->Control(command, param) : 0;
}

void HostSession::EndRun(const RunEnd& end) {
  // Must come before the message, which would otherwise wait while the terminal's screen is up.
  if (before_exit) before_exit();
  PrintError(end.message);
  // std::exit does not destroy objects on the stack, so the transcript is closed here and not left
  // to a destructor. For the same reason no plugin frame is unwound.
  transcript_.Close();
  std::fflush(nullptr);
  std::exit(end.status);
}

}  // namespace velqo::host
