// Shortcut: a shell link placed in one of the user's special folders.
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/ShortcutPaths.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/WindowsApi.h"
#include "view/win32/WindowText.h"

namespace {

// Spelled out so that the module needs no GUID library.
const GUID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kShellLinkInterface = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};  // IShellLinkW
const GUID kPersistFileInterface = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The first letter alone decides: after UpperOem, 'P', 'S' and 'T' pick their folders and other
// values fall back to the desktop. The cast keeps characters above 127 from turning negative.
int SpecialFolderOf(const char* kind) {
  switch (UpperOem(static_cast<unsigned char>(kind[0]))) {
    case 'P': return CSIDL_PROGRAMS;
    case 'S': return CSIDL_STARTMENU;
    case 'T': return CSIDL_STARTUP;
    default: return CSIDL_DESKTOPDIRECTORY;
  }
}

// The user's folders lie under the profile, which may be named in any language.
bool SpecialFolderPath(int folder, char* path, size_t size) {
  path[0] = 0;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &list)) || list == nullptr) return false;
  wchar_t wide[MAX_PATH + 1];
  BOOL found = SHGetPathFromIDListW(list, wide);
  CoTaskMemFree(list);
  return found && NarrowCut(wide, path, size) > 0;
}

// Gives Exists the one-argument form that is passed to SplitShortcutSource.
bool ExistsHere(const char* name) { return Exists(name, nullptr); }

bool SaveLink(IShellLinkW* link, const char* linkPath) {
  IPersistFile* file = nullptr;
  if (FAILED(link->QueryInterface(kPersistFileInterface, reinterpret_cast<void**>(&file)))) {
    return false;
  }
  WideText wide(linkPath);
  bool saved = wide.get()[0] != 0 && SUCCEEDED(file->Save(wide.get(), TRUE));
  file->Release();
  return saved;
}

}  // namespace

bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* icon) {
  OleInitialize(nullptr);
  bool saved = false;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                 kShellLinkInterface, reinterpret_cast<void**>(&link)))) {
    link->SetPath(WideText(target).get());
    link->SetDescription(WideText(description).get());
    if (icon[0] != 0) link->SetIconLocation(WideText(icon).get(), 0);
    if (arguments[0] != 0) link->SetArguments(WideText(arguments).get());
    char folder[kNameSize];
    StrCopy(folder, target);
    StripName(folder);
    if (folder[0] != 0) link->SetWorkingDirectory(WideText(folder).get());
    saved = SaveLink(link, linkPath);
    link->Release();
  }
  OleUninitialize();
  return saved;
}

void CreateScriptShortcut(const ShortcutParameters& parameters) {
  char target[kNameSize];
  char arguments[kNameSize];
  SplitShortcutSource(parameters.source, ExistsHere, target, arguments, sizeof target);
  FullPathOf(target, target);

  // Without its special folder the link would land in the current drive's root.
  char special[kNameSize];
  if (!SpecialFolderPath(SpecialFolderOf(parameters.kind), special, sizeof special)) return;
  char linkPath[kNameSize];
  if (!MakeLinkPath(special, parameters.folder, parameters.name, parameters.source, linkPath,
                    sizeof linkPath)) {
    return;
  }
  MakePath(linkPath, nullptr, true);
  CreateShellLink(target, linkPath, parameters.description, arguments, parameters.icon);
  char folder[kNameSize];
  StrCopy(folder, linkPath);
  StripName(folder);
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, WideText(folder).get(), nullptr);
}
