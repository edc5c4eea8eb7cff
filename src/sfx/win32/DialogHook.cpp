#include "sfx/win32/DialogHook.h"

#include "host/MessageBlock.h"
#include "platform/Strings.h"
#include "view/win32/WindowText.h"

namespace {

constexpr int kMaxChildren = 512;
constexpr int kTextBuffer = 1024;

void LocalizeWindowText(HWND window, const char* dialogName) {
  char text[kTextBuffer];
  if (GetText(window, text, sizeof text) == 0) return;
  char translated[kTextBuffer];
  Localize('$', dialogName, text, translated, sizeof translated);
  if (StrEqual(text, translated) != 0) SetText(window, translated);
}

void LocalizeDialog(HWND window, const char* dialogName) {
  char scale[kTextBuffer];
  Localize('$', dialogName, "", scale, sizeof scale);
  int x = 100, y = 100;
  ReadDialogScale(scale, &x, &y);
  bool scaled = x != 100 || y != 100;

  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  int dx = (outer.right - outer.left + 1) - client.right;
  int dy = (outer.bottom - outer.top + 1) - client.bottom;
  if (scaled) {
    SetWindowPos(window, nullptr, 0, 0, client.right * x / 100 + dx, client.bottom * y / 100 + dy,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  // The caption has no text of its own in the window's children, so it is asked for here.
  char caption[kTextBuffer];
  GetText(window, caption, sizeof caption);
  char translated[kTextBuffer];
  Localize('$', dialogName, caption, translated, sizeof translated);
  SetText(window, translated);

  dy -= GetSystemMetrics(SM_CYDLGFRAME);
  // A right-to-left dialog places its children from its right edge, and they keep their distance
  // to that edge when the dialog widens: measured from the left, every control would land
  // mirrored and pushed out of the dialog.
  bool mirrored = (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  RECT resized;
  GetWindowRect(window, &resized);
  HWND first = GetWindow(window, GW_CHILD);
  HWND child = first;
  for (int i = 0; child != nullptr && i < kMaxChildren; ++i) {
    LocalizeWindowText(child, dialogName);
    if (scaled) {
      RECT r;
      GetWindowRect(child, &r);
      int fromEdge = mirrored ? resized.right - r.right : r.left - outer.left;
      SetWindowPos(child, nullptr, (fromEdge - dx / 2) * x / 100,
                   (r.top - outer.top - dy) * y / 100, (r.right - r.left + 1) * x / 100,
                   (r.bottom - r.top + 1) * y / 100, SWP_NOZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

}  // namespace

void ReadDialogScale(const char* entry, int* x, int* y) {
  *x = 100;
  *y = 100;
  const char* star = StrFind(entry, '*');
  if (star == nullptr) return;
  *x = static_cast<int>(ReadDecimal(entry));
  *y = static_cast<int>(ReadDecimal(star + 1));
}

void DialogHook(HWND window, UINT message, const char* dialogName) {
  if (message == WM_SETFONT && RtlLayout()) {
    SetWindowLongPtrA(window, GWL_EXSTYLE,
                      GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  } else if (message == WM_INITDIALOG) {
    LocalizeDialog(window, dialogName);
  }
}
