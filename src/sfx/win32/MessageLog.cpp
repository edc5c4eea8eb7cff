#include "sfx/win32/MessageLog.h"

#include "sfx/win32/IntroText.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/SystemLibraries.h"
#include "view/win32/WindowText.h"

namespace {

constexpr COLORREF kErrorColour = RGB(160, 0, 0);
constexpr LPARAM kPastTheEnd = 100000000;
constexpr DWORD kRichEditStyle = 0x50A10844;  // child, visible, border, vscroll, tab stop,
                                              // read-only, auto vscroll, multi-line
constexpr LPARAM kRichEditTextLimit = 0x400000;

// Turns the plain edit pane into a rich-edit control under the same number, in the same place
// of the tab order and with the focus if it had it: the Unicode class of riched20, so that the
// log shows every character. On failure the edit stays.
void UpgradeTextPane(HWND dialog) {
  HWND edit = GetDlgItem(dialog, IDC_TEXT_PANE);
  if (edit == nullptr) return;
  SfxApp& app = Sfx();
  if (app.richEdit20 == nullptr) app.richEdit20 = LoadSystemLibrary("riched20.dll");
  RECT rect;
  GetWindowRect(edit, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  HWND rich = CreateWindowExW(0, L"RichEdit20W", L"", kRichEditStyle, rect.left, rect.top,
                              rect.right - rect.left + 1, rect.bottom - rect.top + 1, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TEXT_PANE)),
                              app.instance, nullptr);
  if (rich == nullptr) return;
  const bool focused = GetFocus() == edit;
  SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  DestroyWindow(edit);
  SendMessageW(rich, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageW(rich, EM_EXLIMITTEXT, 0, kRichEditTextLimit);
  if (focused) SetFocus(rich);
}

void SetSelectionFormat(HWND pane, bool isError) {
  CHARFORMATW format;
  ZeroMemory(&format, sizeof format);
  format.cbSize = sizeof format;
  SendMessageW(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD | CFM_COLOR;
  if (isError) {
    format.dwEffects = CFE_BOLD;
    format.crTextColor = kErrorColour;
  } else {
    format.dwEffects = CFE_AUTOCOLOR;
  }
  SendMessageW(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void Insert(HWND pane, LPCWSTR text) {
  SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

}  // namespace

void PrepareMessagePane() {
  SfxApp& app = Sfx();
  if (app.startDialog == nullptr || app.messagePaneReady) return;
  app.messagePaneReady = true;
  UpgradeTextPane(app.startDialog);
}

void AppendToMessageLog(const char* text, bool isError) {
  SfxApp& app = Sfx();
  if (app.startDialog == nullptr) return;
  PrepareMessagePane();
  HWND pane = GetDlgItem(app.startDialog, IDC_TEXT_PANE);
  if (pane == nullptr) return;
  if (!app.messageLogUsed) {
    ClearIntroText();
    ShowWindow(pane, SW_SHOW);
    SetWindowTextW(pane, L"");
    app.messageLogUsed = true;
  }
  SendMessageW(pane, EM_SETSEL, kPastTheEnd, kPastTheEnd);
  // A plain edit pane ignores the format messages and takes the text as it is.
  SetSelectionFormat(pane, isError);
  Insert(pane, WideText(text).get());
  SendMessageW(pane, EM_SETSEL, kPastTheEnd, kPastTheEnd);
  if (isError) SetSelectionFormat(pane, false);
  Insert(pane, L"\r\n");
}
