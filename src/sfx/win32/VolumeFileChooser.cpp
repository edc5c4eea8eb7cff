// The open-file dialog through which the user points at a volume that is not where its name says.
// comdlg32 is loaded from the system folder when the dialog is first needed, so most runs never
// load it at all.
#include "sfx/win32/WindowsApi.h"

#include <cderr.h>
#include <commdlg.h>

#include "host/Messages.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/ShellStrings.h"
#include "sfx/win32/SystemLibraries.h"

namespace {

typedef BOOL(WINAPI* OpenFileFunction)(OPENFILENAMEA*);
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
          reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameA")));
      dialogs.lastError = reinterpret_cast<DialogErrorFunction>(
          reinterpret_cast<void*>(GetProcAddress(library, "CommDlgExtendedError")));
    }
  }
  return dialogs;
}

// Appends `text` and its terminator at `at`; the pairs end with one more terminator.
size_t PutFilterText(char* filter, size_t at, size_t capacity, const char* text) {
  size_t length = StrLen(text);
  if (at + length + 2 > capacity) return at;
  MemCopy(filter + at, text, length + 1);
  return at + length + 1;
}

}  // namespace

bool ChooseVolumeFile(HWND owner, const char* title, char* path, const char* name) {
  const CommonDialogs& dialogs = LoadCommonDialogs();
  if (dialogs.open == nullptr) return false;

  // The volume's own name first, then everything. Built before the dialog, which reuses `path`
  // (where `name` may point) as its file buffer.
  char filter[2 * kPathBuffer + 2 * 256 + 1];
  size_t at = 0;
  at = PutFilterText(filter, at, sizeof filter, name);
  at = PutFilterText(filter, at, sizeof filter, name);
  at = PutFilterText(filter, at, sizeof filter, GetString(kStrAllFiles));
  at = PutFilterText(filter, at, sizeof filter, "*");
  filter[at] = 0;

  char folder[kPathBuffer];
  OPENFILENAMEA info;
  ZeroMemory(&info, sizeof info);
  info.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  info.hwndOwner = owner;
  info.hInstance = Sfx().instance;
  info.lpstrFilter = filter;
  info.lpstrFile = path;
  info.nMaxFile = kPathBuffer;
  info.lpstrTitle = title;
  if (NamePart(path) == path) {
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length != 0 && length < sizeof folder) info.lpstrInitialDir = folder;
  }
  info.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  if (dialogs.open(&info)) return true;
  // A proposed name the dialog rejects would keep it from opening at all: once more without it.
  if (dialogs.lastError == nullptr || dialogs.lastError() != FNERR_INVALIDFILENAME) return false;
  path[0] = 0;
  return dialogs.open(&info) != FALSE;
}
