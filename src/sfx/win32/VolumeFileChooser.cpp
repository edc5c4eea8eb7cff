// The open-file dialog through which the user points at a volume that is not where its name says.
// comdlg32 is loaded from the system folder when the dialog is first needed, so most runs never
// load it at all.
#include "sfx/win32/WindowsApi.h"

#include <cderr.h>
#include <commdlg.h>

#include "host/Messages.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/ShellStrings.h"
#include "sfx/win32/SystemLibraries.h"
#include "view/win32/WindowText.h"

namespace {

typedef BOOL(WINAPI* OpenFileFunction)(OPENFILENAMEW*);
typedef DWORD(WINAPI* DialogErrorFunction)();

struct CommonDialogs {
  OpenFileFunction open = nullptr;
  DialogErrorFunction lastError = nullptr;
};

const CommonDialogs& LoadCommonDialogs() {
  static CommonDialogs dialogs;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // Stays loaded: the dialog may be needed again for the next volume.
    HMODULE library = LoadSystemLibrary("comdlg32.dll");
    if (library != nullptr) {
      dialogs.open = reinterpret_cast<OpenFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameW")));
      dialogs.lastError = reinterpret_cast<DialogErrorFunction>(
          reinterpret_cast<void*>(GetProcAddress(library, "CommDlgExtendedError")));
    }
  }
  return dialogs;
}

// Appends `text` and its terminator at `at`; the pairs end with one more terminator.
size_t PutFilterText(wchar_t* filter, size_t at, size_t capacity, const char* text) {
  WideText wide(text);
  size_t length = StrLenW(reinterpret_cast<const wchar16*>(wide.get()));
  if (at + length + 2 > capacity) return at;
  MemCopy(filter + at, wide.get(), (length + 1) * sizeof(wchar_t));
  return at + length + 1;
}

}  // namespace

bool ChooseVolumeFile(HWND owner, const char* title, char* path, const char* name) {
  const CommonDialogs& dialogs = LoadCommonDialogs();
  if (dialogs.open == nullptr) return false;

  // The volume's own name first, then everything. Built first: `name` may point into `path`,
  // which takes the chosen file at the end.
  constexpr size_t kFilterUnits = 2 * kPathBuffer + 2 * 256 + 1;
  wchar_t filter[kFilterUnits];
  size_t at = 0;
  at = PutFilterText(filter, at, kFilterUnits, name);
  at = PutFilterText(filter, at, kFilterUnits, name);
  at = PutFilterText(filter, at, kFilterUnits, GetString(kStrAllFiles));
  at = PutFilterText(filter, at, kFilterUnits, "*");
  filter[at] = 0;

  WideText file(path);
  wchar_t chosen[kPathBuffer];
  StrCopyNW(reinterpret_cast<wchar16*>(chosen), reinterpret_cast<const wchar16*>(file.get()), kPathBuffer - 1);
  chosen[kPathBuffer - 1] = 0;
  WideText wideTitle(title);
  char current[kPathBuffer];
  current[0] = 0;
  if (NamePart(path) == path) CurrentFolder(current, sizeof current);
  WideText folder(current);
  OPENFILENAMEW info;
  ZeroMemory(&info, sizeof info);
  info.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  info.hwndOwner = owner;
  info.hInstance = Sfx().instance;
  info.lpstrFilter = filter;
  info.lpstrFile = chosen;
  info.nMaxFile = kPathBuffer;
  info.lpstrTitle = wideTitle.get();
  if (current[0] != 0) info.lpstrInitialDir = folder.get();
  info.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  bool ok = dialogs.open(&info) != FALSE;
  // A proposed name the dialog rejects would keep it from opening at all: once more without it.
  if (!ok && dialogs.lastError != nullptr && dialogs.lastError() == FNERR_INVALIDFILENAME) {
    chosen[0] = 0;
    ok = dialogs.open(&info) != FALSE;
  }
  if (ok) NarrowCut(chosen, path, kPathBuffer);
  return ok;
}
