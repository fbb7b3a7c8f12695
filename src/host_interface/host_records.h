// The records and call forms that the host and the plugin exchange.
//
// On 32-bit Windows these are the host's exact binary records: integers are
// 32 bits, pointers are 32 bits, and every call uses the stdcall convention.
// The sizes and member offsets are asserted below on that target. Elsewhere
// (the Linux module and our terminal host) the same declarations take their
// natural layout, and both sides are compiled from this one header.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VELQO_STDCALL __stdcall
#define VELQO_HOST_ABI_32 1
#else
#define VELQO_STDCALL
#endif

#if defined(_WIN32)
#define VELQO_EXPORT
#else
#define VELQO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

using HostHandle = void*;

// The handle value that OpenPlugin returns when it opens no panel, and that
// SaveScreen never returns for a saved screen.
inline HostHandle InvalidHostHandle() { return reinterpret_cast<HostHandle>(static_cast<std::intptr_t>(-1)); }

struct MenuItem {
  char Text[128];
  int32_t Selected;
  int32_t Checked;
  int32_t Separator;
};

// Item types of a dialog.
enum DialogItemType : int32_t {
  DI_TEXT = 0,
  DI_SINGLEBOX = 2,
  DI_DOUBLEBOX = 3,
  DI_EDIT = 4,
  DI_PSWEDIT = 5,
  DI_BUTTON = 7,
  DI_CHECKBOX = 8,
  DI_RADIOBUTTON = 9,
};

// Item flags of a dialog.
enum : uint32_t {
  DIF_GROUP = 0x400,       // the first radio button of a group
  DIF_HISTORY = 0x40000,   // an edit whose History member names its history list
};

struct DialogItem {
  int32_t Type;
  int32_t X1;
  int32_t Y1;
  int32_t X2;
  int32_t Y2;
  int32_t Focus;
  union {
    int32_t Selected;       // check box or radio button: 1 = on
    const char* History;    // edit with DIF_HISTORY: its history list's name
  };
  uint32_t Flags;
  int32_t DefaultButton;
  char Data[512];
};

// Message flags.
enum : uint32_t {
  FMSG_WARNING = 1,
};

// The one-character text that a box draws as a divider line.
inline constexpr const char kDividerLine[] = "\x01";

struct EditorLine {
  int32_t StringNumber;     // -1: the cursor line
  const char* StringText;
  const char* StringEOL;
  int32_t StringLength;
  int32_t SelStart;         // -1: no selection in this line
  int32_t SelEnd;           // after the last selected character; -1: runs past the line end
};

// Only the number of lines (the fifth member) is read; the rest belongs to the host.
struct EditorInfo {
  int32_t Leading[4];
  int32_t TotalLines;
  int32_t Trailing[20];
};

// EditorControl commands.
enum : int32_t {
  ECTL_GETSTRING = 0,
  ECTL_GETINFO = 6,
};

// OpenPlugin origins.
enum : int32_t {
  OPEN_COMMANDLINE = 4,
  OPEN_EDITOR = 5,
};

// PluginInfo flags.
enum : uint32_t {
  PF_EDITOR = 4,
};

// Menu flags.
enum : uint32_t {
  FMENU_WRAPMODE = 2,
};

using HostGetMsg = const char*(VELQO_STDCALL*)(int32_t PluginNumber, int32_t MsgId);
using HostMenu = int32_t(VELQO_STDCALL*)(int32_t PluginNumber, int32_t X, int32_t Y, int32_t MaxHeight,
                                          uint32_t Flags, const char* Title, const char* Bottom,
                                          const char* HelpTopic, const int32_t* BreakKeys, int32_t* BreakCode,
                                          const MenuItem* Item, int32_t ItemsNumber);
using HostDialog = int32_t(VELQO_STDCALL*)(int32_t PluginNumber, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                            const char* HelpTopic, DialogItem* Item, int32_t ItemsNumber);
using HostMessage = int32_t(VELQO_STDCALL*)(int32_t PluginNumber, uint32_t Flags, const char* HelpTopic,
                                             const char* const* Items, int32_t ItemsNumber,
                                             int32_t ButtonsNumber);
using HostSaveScreen = HostHandle(VELQO_STDCALL*)(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
using HostRestoreScreen = void(VELQO_STDCALL*)(HostHandle Screen);
using HostViewer = int32_t(VELQO_STDCALL*)(const char* FileName, const char* Title, int32_t X1, int32_t Y1,
                                            int32_t X2, int32_t Y2, uint32_t Flags);
using HostEditorControl = int32_t(VELQO_STDCALL*)(int32_t Command, void* Param);
// Services of the block that the plugin never calls keep their slots.
using HostUnusedService = void(VELQO_STDCALL*)();

struct StartupInfo {
  int32_t StructSize;
  char ModuleName[260];
  int32_t ModuleNumber;
  const char* RootKey;
  HostMenu Menu;
  HostDialog Dialog;
  HostMessage Message;
  HostGetMsg GetMsg;
  HostUnusedService Control;
  HostSaveScreen SaveScreen;
  HostRestoreScreen RestoreScreen;
  HostUnusedService GetDirList;
  HostUnusedService GetPluginDirList;
  HostUnusedService FreeDirList;
  HostViewer Viewer;
  HostUnusedService Editor;
  HostUnusedService CmpName;
  HostUnusedService CharTable;
  HostUnusedService Text;
  HostEditorControl EditorControl;
};

struct PluginInfo {
  int32_t StructSize;
  uint32_t Flags;
  const char* const* DiskMenuStrings;
  const int32_t* DiskMenuNumbers;
  int32_t DiskMenuStringsNumber;
  const char* const* PluginMenuStrings;
  int32_t PluginMenuStringsNumber;
  const char* const* PluginConfigStrings;
  int32_t PluginConfigStringsNumber;
  const char* CommandPrefix;
};

// The four entry points. Item of OpenPlugin is pointer-sized: for OPEN_COMMANDLINE
// it carries the address of the command text.
using PluginSetStartupInfo = void(VELQO_STDCALL*)(const StartupInfo* Info);
using PluginGetPluginInfo = void(VELQO_STDCALL*)(PluginInfo* Info);
using PluginOpenPlugin = HostHandle(VELQO_STDCALL*)(int32_t OpenFrom, std::intptr_t Item);
using PluginConfigure = int32_t(VELQO_STDCALL*)(int32_t ItemNumber);

}  // extern "C"

// The size of the startup block that SetStartupInfo copies.
inline constexpr std::size_t kStartupInfoCopySize = sizeof(StartupInfo);

#if defined(VELQO_HOST_ABI_32)
static_assert(sizeof(StartupInfo) == 336);
static_assert(offsetof(StartupInfo, ModuleName) == 4);
static_assert(offsetof(StartupInfo, ModuleNumber) == 264);
static_assert(offsetof(StartupInfo, Menu) == 272);
static_assert(offsetof(StartupInfo, Dialog) == 276);
static_assert(offsetof(StartupInfo, Message) == 280);
static_assert(offsetof(StartupInfo, GetMsg) == 284);
static_assert(offsetof(StartupInfo, SaveScreen) == 292);
static_assert(offsetof(StartupInfo, RestoreScreen) == 296);
static_assert(offsetof(StartupInfo, Viewer) == 312);
static_assert(offsetof(StartupInfo, EditorControl) == 332);
static_assert(sizeof(PluginInfo) == 40);
static_assert(sizeof(DialogItem) == 548);
static_assert(offsetof(DialogItem, Data) == 36);
static_assert(sizeof(MenuItem) == 140);
static_assert(sizeof(EditorLine) == 24);
static_assert(sizeof(EditorInfo) == 100);
static_assert(offsetof(EditorInfo, TotalLines) == 16);
#endif
