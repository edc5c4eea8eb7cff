// "RENAMEDLG": a new name for the file the archive brings, instead of replacing the existing one.
// The extraction makes whatever is typed safe before it uses it.
#include "sfx/win32/DialogHook.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/TextQuestion.h"
#include "view/win32/WindowText.h"

namespace {

// The longest new name in characters, terminator included. The field takes no more than that,
// and the caller's buffer holds that many in any encoding, so no typed character is dropped
// unseen.
constexpr int kNewNameSize = 80;

char* renameBuffer = nullptr;  // the caller's 1024-byte name while the dialog is open

INT_PTR CALLBACK RenameProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "RENAMEDLG");
  switch (message) {
    case WM_INITDIALOG:
      renameBuffer = reinterpret_cast<char*>(lParam);
      SetItemText(dialog, IDC_RENAME_OLD, renameBuffer);
      SetItemText(dialog, IDC_RENAME_NEW, renameBuffer);
      SendDlgItemMessageW(dialog, IDC_RENAME_NEW, EM_LIMITTEXT, kNewNameSize - 1, 0);
      return TRUE;
    case WM_COMMAND:
      if (EndTextQuestion(dialog, wParam, IDC_RENAME_NEW, renameBuffer, kPathBuffer, kNewNameSize)) {
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool ShowRenameDialog(char* name) {
  INT_PTR result = DialogBoxParamW(Sfx().instance, L"RENAMEDLG", Sfx().startDialog, RenameProcedure,
                                   reinterpret_cast<LPARAM>(name));
  renameBuffer = nullptr;
  return result == 1;
}
