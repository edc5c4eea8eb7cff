// "GETPASSWORD1": asked once per run; the answer is kept in savedPassword and reused.
#include "platform/Strings.h"
#include "sfx/win32/DialogHook.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/TextQuestion.h"
#include "view/win32/WindowText.h"

namespace {

INT_PTR CALLBACK PasswordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "GETPASSWORD1");
  switch (message) {
    case WM_INITDIALOG:
      SetItemText(dialog, IDC_PASSWORD_NAME, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (EndTextQuestion(dialog, wParam, IDC_PASSWORD, Sfx().savedPassword,
                          sizeof Sfx().savedPassword)) {
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool ShowPasswordDialog(const char* name) {
  return DialogBoxParamW(Sfx().instance, L"GETPASSWORD1", Sfx().startDialog, PasswordProcedure,
                         reinterpret_cast<LPARAM>(name)) == 1;
}
