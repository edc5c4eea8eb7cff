#include "sfx/win32/IntroText.h"

#include "sfx/win32/MessageLog.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/TextView.h"

namespace {

// One view per dialog, for the whole process: the start dialog's page goes when the message log
// takes its pane over, the license dialog's with that dialog.
TextView introView;
TextView licenseView;

}  // namespace

void ShowIntroText(const char* html) {
  HWND dialog = Sfx().startDialog;
  if (dialog == nullptr) return;
  PrepareMessagePane();
  ShowText(&introView, GetDlgItem(dialog, IDC_TEXT_PANE), Sfx().instance, html);
}

void ClearIntroText() { DestroyHost(&introView); }

void ShowLicenseText(HWND dialog, const char* text) {
  ShowText(&licenseView, GetDlgItem(dialog, IDC_LICENSE_TEXT), Sfx().instance, text);
}
