#include "sfx/win32/SfxApp.h"

SfxApp& Sfx() {
  static SfxApp app;
  return app;
}

void PumpOneMessage() {
  MSG message;
  // The wide forms throughout: a typed character outside the ANSI code page survives only when
  // no step of the way converts it.
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
  if (message.message == WM_QUIT) {
    // Left for the loop that owns it.
    PostQuitMessage(static_cast<int>(message.wParam));
    return;
  }
  HWND dialog = Sfx().startDialog;
  if (dialog != nullptr && IsDialogMessageW(dialog, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}
