#include "sfx/win32/SfxApp.h"

SfxApp& Sfx() {
  static SfxApp app;
  return app;
}

bool PumpOneMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (message.message == WM_QUIT) {
    // Left for the loop that owns it; taking it again would only put it back.
    PostQuitMessage(static_cast<int>(message.wParam));
    return false;
  }
  HWND dialog = Sfx().startDialog;
  if (dialog != nullptr && IsDialogMessageA(dialog, &message)) return true;
  TranslateMessage(&message);
  DispatchMessageA(&message);
  return true;
}
