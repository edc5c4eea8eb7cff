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
// The open-file dialog for a volume: `path` (1024 bytes) holds the proposed file and receives the
// chosen one; `name` is offered as the first filter. False when the user chose none.
bool ChooseVolumeFile(HWND owner, const char* title, char* path, const char* name);

// How the replace question was answered. Failed: the dialog could not be shown.
enum class ReplaceChoice { Failed, Yes, No, YesToAll, Rename, Cancel, NoToAll };
// "REPLACEFILEDLG": the existing file `name` (relative to the current folder) beside the one the
// archive brings, of `newSize` bytes and the packed DOS time `newDosTime`.
ReplaceChoice ShowReplaceDialog(const char* name, uint64_t newSize, uint32_t newDosTime);
// "RENAMEDLG": `name` (1024 bytes) receives the new name, which may name folders too; false for
// Cancel.
bool ShowRenameDialog(char* name);
