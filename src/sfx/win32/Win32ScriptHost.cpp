#include "sfx/win32/Win32ScriptHost.h"

#include "sfx/Script.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/Registry.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/WindowText.h"

namespace {

const char kWindowsVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

}  // namespace

void Win32ScriptHost::SetTitle(const char* caption) { SetText(window_, caption); }

void Win32ScriptHost::SetLicenseCaption(const char* caption) { SetText(window_, caption); }

void Win32ScriptHost::SetDestinationText(const char* destination) {
  SetItemText(window_, IDC_DESTINATION, destination);
}

void Win32ScriptHost::AddDestinationChoice(const char* destination) {
  SendDlgItemMessageW(window_, IDC_DESTINATION, CB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(WideText(destination).get()));
}

bool Win32ScriptHost::AskTempModeQuestion(const char* question, const char* title) {
  return ShowMessageBox(Sfx().startDialog, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Win32ScriptHost::RequestBreak() {
  Sfx().runState = 1;
  // EndDialog only flags the dialog to close, so control still returns to the caller; with no
  // start dialog, the run state alone carries the request.
  if (Sfx().startDialog != nullptr) EndDialog(Sfx().startDialog, 1);
}

bool Win32ScriptHost::ProgramFilesFolder(char* out, size_t size) {
  return ReadRegistryText(HKEY_LOCAL_MACHINE, kWindowsVersionKey, "ProgramFilesDir", out, size);
}

void Win32ScriptHost::LoadPathFromRegistry(char* path, size_t size) {
  LoadRememberedPath(path, size);
}

void Win32ScriptHost::ChooseTempFolderName(char* out, size_t size) { CreateTempFolder(out, size); }

void Win32ScriptHost::RunProgram(const char* command, bool presetup) {
  ::RunProgram(command, presetup);
}

// The `::` reaches the free function; the bare name would find this method and recurse.
void Win32ScriptHost::DeleteByMask(const char* mask) { ::DeleteByMask(mask); }

void Win32ScriptHost::CreateShortcut(const ShortcutParameters& parameters) {
  CreateScriptShortcut(parameters);
}

void RunScriptPhase(HWND window, ScriptPhase phase) {
  SfxApp& app = Sfx();
  if (app.scriptText == nullptr || app.scriptLength == 0) return;
  Win32ScriptHost host(window);
  ExecuteScript(host, app.scriptText, phase);
}
