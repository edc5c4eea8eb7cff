// "REPLACEFILEDLG": the file already in the destination beside the one the archive brings, so
// that the user decides with the sizes and times in view.
#include "sfx/win32/WindowsApi.h"

#include <shellapi.h>

#include "host/Messages.h"
#include "host/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/win32/DialogHook.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/ShellStrings.h"
#include "view/win32/WindowText.h"

namespace {

constexpr int kDateTimeText = 50;

// Lives on the stack of ShowReplaceDialog and reaches WM_INITDIALOG as a pointer in lParam; the
// modal call keeps it alive for as long as the dialog needs it.
struct ReplaceQuestion {
  const char* name;
  uint64_t newSize;
  uint32_t newDosTime;
};

// "modified on" with the user's own date and time format, without seconds.
void ShowTime(HWND dialog, int id, const SYSTEMTIME& time) {
  wchar_t wideDate[kDateTimeText];
  wchar_t wideClock[kDateTimeText];
  if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, wideDate, kDateTimeText) == 0) {
    wideDate[0] = 0;
  }
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, wideClock,
                     kDateTimeText) == 0) {
    wideClock[0] = 0;
  }
  char date[3 * kDateTimeText];
  char clock[3 * kDateTimeText];
  NarrowCut(wideDate, date, sizeof date);
  NarrowCut(wideClock, clock, sizeof clock);
  char text[sizeof date + sizeof clock + 1024];
  Format(text, sizeof text, "%s %s %s", GetString(kStrModifiedOn), date, clock);
  SetItemText(dialog, id, text);
}

// The whole size, also beyond 4 GiB: a cut one would tell the user something false.
void ShowSize(HWND dialog, int id, uint64_t size) {
  char number[kFormattedNumberSize];
  FormatNumber(size, number, sizeof number);
  char text[kFormattedNumberSize + 1024];
  Format(text, sizeof text, "%s %s", number, GetString(kStrBytes));
  SetItemText(dialog, id, text);
}

void OnInitDialog(HWND dialog, const ReplaceQuestion& question) {
  char name[kPathBuffer];
  StrCopyN(name, question.name, sizeof name - 1);
  name[sizeof name - 1] = 0;
  ForwardToBackSlashes(name, nullptr, 0);
  SetItemText(dialog, IDC_REPLACE_NAME, name);

  WideText wideName(name);
  SHFILEINFOW shellInfo;
  ZeroMemory(&shellInfo, sizeof shellInfo);
  HICON icon = nullptr;
  if (SHGetFileInfoW(wideName.get(), 0, &shellInfo, sizeof shellInfo, SHGFI_ICON) != 0) {
    icon = shellInfo.hIcon;
  }
  SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wideName.get(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  FILETIME local;
  SYSTEMTIME time;
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time)) {
    ShowTime(dialog, IDC_REPLACE_OLD_TIME, time);
  }
  bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder) {
    ShowSize(dialog, IDC_REPLACE_OLD_SIZE,
             static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow);
  }

  SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  // Archive times are local already: no zone to convert.
  FILETIME packed;
  if (DosDateTimeToFileTime(HIWORD(question.newDosTime), LOWORD(question.newDosTime), &packed) &&
      FileTimeToSystemTime(&packed, &time)) {
    ShowTime(dialog, IDC_REPLACE_NEW_TIME, time);
  }
  if (!folder || question.newSize != 0) ShowSize(dialog, IDC_REPLACE_NEW_SIZE, question.newSize);
}

// Failed doubles here as "not one of the answer buttons".
ReplaceChoice ChoiceOf(int command) {
  switch (command) {
    case IDC_REPLACE_YES:
      return ReplaceChoice::Yes;
    case IDC_REPLACE_NO:
      return ReplaceChoice::No;
    case IDC_REPLACE_YES_ALL:
      return ReplaceChoice::YesToAll;
    case IDC_REPLACE_RENAME:
      return ReplaceChoice::Rename;
    case IDC_REPLACE_NO_ALL:
      return ReplaceChoice::NoToAll;
    case IDCANCEL:  // Esc and the close box
    case IDC_REPLACE_CANCEL:
      return ReplaceChoice::Cancel;
    default:
      return ReplaceChoice::Failed;
  }
}

INT_PTR CALLBACK ReplaceProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "REPLACEFILEDLG");
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog, *reinterpret_cast<const ReplaceQuestion*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      ReplaceChoice choice = ChoiceOf(LOWORD(wParam));
      // Other commands leave the dialog open and the icon in place.
      if (choice == ReplaceChoice::Failed) break;
      // Both statics show the one icon: it leaves them first and is destroyed once.
      HICON icon = reinterpret_cast<HICON>(
          SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, 0, 0));
      // STM_SETICON returns the icon it replaces. The first call supplied the handle to destroy;
      // this return value is ignored because it would be the same handle.
      SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, 0, 0);
      if (icon != nullptr) DestroyIcon(icon);
      // The choice travels as the dialog result and is turned back into a ReplaceChoice by
      // ShowReplaceDialog.
      EndDialog(dialog, static_cast<INT_PTR>(choice));
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

ReplaceChoice ShowReplaceDialog(const char* name, uint64_t newSize, uint32_t newDosTime) {
  ReplaceQuestion question = {name, newSize, newDosTime};
  INT_PTR result = DialogBoxParamW(Sfx().instance, L"REPLACEFILEDLG", Sfx().startDialog,
                                   ReplaceProcedure, reinterpret_cast<LPARAM>(&question));
  if (result < static_cast<INT_PTR>(ReplaceChoice::Yes) ||
      result > static_cast<INT_PTR>(ReplaceChoice::NoToAll)) {
    return ReplaceChoice::Failed;
  }
  return static_cast<ReplaceChoice>(result);
}
