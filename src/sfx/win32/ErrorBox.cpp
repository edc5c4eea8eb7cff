#include "sfx/win32/ErrorBox.h"

#include "host/Messages.h"
#include "sfx/win32/RunLog.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/WindowText.h"

void ShowErrorBox(const char* text) {
  WriteRunLog(text);
  if (!Sfx().quiet) ShowMessageBox(Sfx().startDialog, text, GetString(kMsgError), MB_ICONEXCLAMATION);
}
