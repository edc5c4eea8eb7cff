// "LICENSEDLG": the script's license text to accept or decline.
#include "sfx/ScriptSettings.h"
#include "sfx/win32/DialogHook.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/IntroText.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/Win32ScriptHost.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

namespace {

INT_PTR CALLBACK LicenseProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  DialogHook(dialog, message, "LICENSEDLG");
  switch (message) {
    case WM_INITDIALOG: {
      if (Sfx().bitmap != nullptr) {
        SendDlgItemMessageA(dialog, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(Sfx().bitmap));
      }
      RunScriptPhase(dialog, ScriptPhase::LicensePage);
      ScriptText& license = Settings().licenseText;
      if (!license.Present()) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      ShowLicenseText(dialog, license.Text());
      license.Release();
      // The dialog manager would select the whole text of the control it focuses first: the
      // license is there to be read, so the focus is set here, which selects nothing.
      HWND text = GetDlgItem(dialog, IDC_LICENSE_TEXT);
      SetFocus(IsWindowVisible(text) ? text : GetDlgItem(dialog, IDOK));
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool ShowLicenseDialog(HWND owner) {
  return DialogBoxParamW(Sfx().instance, L"LICENSEDLG", owner, LicenseProcedure, 0) != 0;
}
