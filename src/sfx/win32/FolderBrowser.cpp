// The shell's folder browser for the destination.
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/SfxApp.h"

bool ChooseFolder(HWND owner, const char* title, char* path) {
  char displayName[MAX_PATH];
  BROWSEINFOA info;
  ZeroMemory(&info, sizeof info);
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (list == nullptr) return false;
  // The shell writes at most MAX_PATH characters here, less than the caller's 1024 bytes.
  bool ok = SHGetPathFromIDListA(list, path) != FALSE;
  CoTaskMemFree(list);
  return ok;
}
