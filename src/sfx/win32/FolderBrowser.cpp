// The shell's folder browser for the destination.
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/WindowText.h"

bool ChooseFolder(HWND owner, const char* title, char* path) {
  wchar_t displayName[MAX_PATH];
  WideText wideTitle(title);
  BROWSEINFOW info;
  ZeroMemory(&info, sizeof info);
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = wideTitle.get();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST list = SHBrowseForFolderW(&info);
  if (list == nullptr) return false;
  // The shell writes at most MAX_PATH characters here.
  wchar_t chosen[MAX_PATH + 1];
  bool ok = SHGetPathFromIDListW(list, chosen) != FALSE && NarrowCut(chosen, path, kPathBuffer) > 0;
  CoTaskMemFree(list);
  return ok;
}
