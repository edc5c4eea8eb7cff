#include "sfx/win32/MessageLog.h"

#include "sfx/win32/IntroText.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/WindowText.h"

namespace {

constexpr COLORREF kErrorColour = RGB(160, 0, 0);
// An edit control clamps positions past its text, so the length need not be queried.
constexpr LPARAM kPastTheEnd = 100000000;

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

void AppendToMessageLog(const char* text, bool isError) {
  SfxApp& app = Sfx();
  if (app.startDialog == nullptr) return;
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
