// The texts of the start and license dialogs, shown through the comment text view: a page in the
// system's browser control, or the plain rendering in the dialog's own text control wherever the
// control cannot be used.
#pragma once

#include "sfx/win32/WindowsApi.h"

// Shows `html` in the text pane of the start dialog.
void ShowIntroText(const char* html);
// Removes the page before the message log takes the pane over.
void ClearIntroText();
// Shows the license text in the license dialog's text control.
void ShowLicenseText(HWND dialog, const char* text);
