// "ASKNEXTVOL": the name of the next volume, typed by the user or browsed to.
#include "host/Messages.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/win32/DialogHook.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/TextQuestion.h"
#include "view/win32/WindowText.h"

namespace {

char* volumeName = nullptr;  // the caller's 1024-byte buffer while the dialog is open

INT_PTR CALLBACK NextVolumeProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "ASKNEXTVOL");
  switch (message) {
    case WM_INITDIALOG:
      volumeName = reinterpret_cast<char*>(lParam);
      SetItemText(dialog, IDC_VOLUME_NAME, volumeName);
      return TRUE;
    case WM_COMMAND:
      if (EndTextQuestion(dialog, wParam, IDC_VOLUME_NAME, volumeName, kPathBuffer)) return TRUE;
      if (LOWORD(wParam) == IDC_VOLUME_BROWSE) {
        // The browser starts from the proposed or last browsed name; the chosen one is in the
        // buffer already, the field only shows it.
        if (ChooseVolumeFile(dialog, GetString(kMsgNextVolume), volumeName, NamePart(volumeName))) {
          SetItemText(dialog, IDC_VOLUME_NAME, volumeName);
        }
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool ShowNextVolumeDialog(char* name) {
  INT_PTR result = DialogBoxParamW(Sfx().instance, L"ASKNEXTVOL", Sfx().startDialog,
                                   NextVolumeProcedure, reinterpret_cast<LPARAM>(name));
  volumeName = nullptr;
  return result == 1;
}
