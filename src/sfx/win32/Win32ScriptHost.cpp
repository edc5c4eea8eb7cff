#include "sfx/win32/Win32ScriptHost.h"

#include "platform/Strings.h"
#include "sfx/Script.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"

namespace {

const char kRememberedPathsKey[] = "Software\\Kolbix SFX";
const char kWindowsVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Reads a string value into `out` (always terminated); false when it is absent or no string.
bool ReadRegistryText(HKEY root, const char* key, const char* value, char* out, size_t size) {
  out[0] = 0;
  HKEY opened;
  if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  // One byte is held back, so that a value stored without its terminator still ends here.
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(size - 1);
  LONG status = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    return false;
  }
  out[bytes < size ? bytes : size - 1] = 0;
  return true;
}

}  // namespace

void Win32ScriptHost::SetTitle(const char* caption) { SetWindowTextA(window_, caption); }

void Win32ScriptHost::SetLicenseCaption(const char* caption) { SetWindowTextA(window_, caption); }

void Win32ScriptHost::SetDestinationText(const char* destination) {
  SetDlgItemTextA(window_, IDC_DESTINATION, destination);
}

void Win32ScriptHost::AddDestinationChoice(const char* destination) {
  SendDlgItemMessageA(window_, IDC_DESTINATION, CB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(destination));
}

bool Win32ScriptHost::AskTempModeQuestion(const char* question, const char* title) {
  return MessageBoxA(Sfx().startDialog, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Win32ScriptHost::RequestBreak() {
  Sfx().runState = 1;
  if (Sfx().startDialog != nullptr) EndDialog(Sfx().startDialog, 1);
}

bool Win32ScriptHost::ProgramFilesFolder(char* out, size_t size) {
  return ReadRegistryText(HKEY_LOCAL_MACHINE, kWindowsVersionKey, "ProgramFilesDir", out, size);
}

void Win32ScriptHost::LoadPathFromRegistry(char* path, size_t size) {
  char remembered[kPathBuffer];
  if (ReadRegistryText(HKEY_CURRENT_USER, kRememberedPathsKey, path, remembered,
                       sizeof remembered) &&
      remembered[0] != 0) {
    StrCopyN(path, remembered, size - 1);
    path[size - 1] = 0;
  }
}

void Win32ScriptHost::ChooseTempFolderName(char* out, size_t size) {
  char folder[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) folder[0] = 0;
  // The bound only keeps a folder full of such names from stopping the module.
  for (unsigned number = 0; number < 100000; ++number) {
    Format(out, size, "%s%s%u", folder, kTempPrefix, number);
    if (GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES) return;
  }
}

// The actions below follow in the next step of the module (post-extraction actions); until then
// the script's requests are accepted and nothing is done, so a script that asks for them still
// installs its files.
void Win32ScriptHost::RunProgram(const char*, bool) {}
void Win32ScriptHost::DeleteByMask(const char*) {}
void Win32ScriptHost::CreateShortcut(const ShortcutParameters&) {}

void RunScriptPhase(HWND window, ScriptPhase phase) {
  SfxApp& app = Sfx();
  if (app.scriptText == nullptr || app.scriptLength == 0) return;
  Win32ScriptHost host(window);
  ExecuteScript(host, app.scriptText, phase);
}
