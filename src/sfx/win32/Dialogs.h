// The small modal dialogs the start dialog and the extraction open. Each is owned by the start
// dialog while it exists.
#pragma once

#include "sfx/win32/WindowsApi.h"

#include "platform/Types.h"

// "LICENSEDLG": false when the user declined. Accepted at once when the script has no license.
bool ShowLicenseDialog(HWND owner);
// "GETPASSWORD1": the typed password into `savedPassword`; false for Cancel.
bool ShowPasswordDialog(const char* name);
// "ASKNEXTVOL": `name` (1024 bytes) holds the proposed name and receives the typed one; false
// for Cancel.
bool ShowNextVolumeDialog(char* name);
// The shell's folder browser: the chosen folder into `path` (1024 bytes); false when none.
bool ChooseFolder(HWND owner, const char* title, char* path);
