// Setup and Presetup: starting a program through the shell, with the module's command-line tail.
#include "host/Messages.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/CommandLine.h"
#include "sfx/ProgramCommand.h"
#include "sfx/ScriptSettings.h"
#include "sfx/ScriptSyntax.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/ErrorBox.h"
#include "sfx/win32/RunLog.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/ShellStrings.h"

#include <shellapi.h>

#include "view/win32/WindowText.h"

namespace {

constexpr ULONG kStartFlags = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV |
                              SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
constexpr DWORD kInputIdleWait = 2000;
constexpr DWORD kWaitStep = 100;
// A document handed to the shell is opened by some other program; these pauses give that program
// time to open it before the module goes on (or removes the temporary folder).
constexpr DWORD kDocumentPauseTemp = 7000;
constexpr DWORD kDocumentPausePresetup = 200;
constexpr DWORD kDocumentPauseSetup = 1000;

// The program by its full path when it exists in the current folder, as written or with ".exe":
// the shell would otherwise search the module's own folder first, where anyone may have placed a
// file of that name. False when neither exists.
bool ResolveProgram(const char* file, char* resolved, size_t size) {
  char candidate[kNameSize];
  if (StrLen(file) + 5 > sizeof candidate) return false;
  StrCopy(candidate, file);
  if (!Exists(candidate, nullptr)) {
    StrAppend(candidate, ".exe");
    if (!Exists(candidate, nullptr)) return false;
  }
  char full[kNameSize];
  FullPathOf(candidate, full);
  if (StrLen(full) >= size) return false;
  StrCopy(resolved, full);
  return true;
}

// The start dialog is hidden meanwhile and what arrives for it is dropped: the user cannot act
// on a module that is waiting for its program.
void WaitForProgram(HANDLE process) {
  HWND dialog = Sfx().startDialog;
  bool hidden = dialog != nullptr && IsWindowVisible(dialog);
  if (hidden) ShowWindow(dialog, SW_HIDE);
  WaitForInputIdle(process, kInputIdleWait);
  while (WaitForSingleObject(process, kWaitStep) == WAIT_TIMEOUT) {
    MSG dropped;
    PeekMessageW(&dropped, nullptr, 0, 0, PM_REMOVE);
  }
  if (hidden) ShowWindow(dialog, SW_SHOWNORMAL);
}

// A program that could not be started, by its name and the system's reason, in a box unless the
// shell has shown its own, and in the run log; the run then ends with a warning.
void ReportStartFailure(const char* file, DWORD error, bool shellShowedBox) {
  wchar_t wide[256];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, wide, 256, nullptr);
  while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r')) --length;
  wide[length] = 0;
  char reason[768];
  NarrowCut(wide, reason, sizeof reason);
  char text[kNameSize + sizeof reason + 64];
  Format(text, sizeof text, GetString(kStrCannotStart), file, reason);
  if (shellShowedBox) {
    WriteRunLog(text);
  } else {
    ShowErrorBox(text);
  }
  Sfx().keptWarning = true;
}

}  // namespace

void RunProgram(const char* value, bool presetup) {
  char command[kScriptLineSize];
  StrCopyN(command, value, sizeof command - 1);
  command[sizeof command - 1] = 0;
  AppendCommandLineTail(command, sizeof command, Sfx().commandLineTail);

  char file[kScriptLineSize];
  char parameters[kScriptLineSize];
  SplitProgramCommand(command, file, sizeof file, parameters, sizeof parameters);
  char resolved[kNameSize];
  bool found = ResolveProgram(file, resolved, sizeof resolved);
  if (presetup && !found) return;

  WideText wideFile(found ? resolved : file);
  WideText wideParameters(parameters);
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof start;
  start.fMask = kStartFlags;
  start.nShow = SW_SHOWNORMAL;
  start.lpVerb = HasExtension(file, "inf") ? L"Install" : nullptr;
  start.lpFile = wideFile.get();
  start.lpParameters = parameters[0] != 0 ? wideParameters.get() : nullptr;
  const char* started = found ? resolved : file;
  if (!ShellExecuteExW(&start)) {
    // Once more, with the shell's own error box where it helps a person (such as the choice of
    // a program for a document). A file that is not there at all is told by the module instead,
    // with its name, which the shell's box leaves out; under /quiet no box appears at all. A
    // program found here keeps its full path.
    DWORD error = GetLastError();
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (!missing && !Sfx().quiet) start.fMask &= ~static_cast<ULONG>(SEE_MASK_FLAG_NO_UI);
    WideText wideCommand(command);
    if (!found) {
      start.lpFile = wideCommand.get();
      started = command;
    }
    if (!ShellExecuteExW(&start)) {
      ReportStartFailure(found ? resolved : file, GetLastError(),
                         (start.fMask & SEE_MASK_FLAG_NO_UI) == 0);
      return;
    }
  }
  bool temporary = Settings().tempMode;
  if (start.hProcess != nullptr) {
    if (temporary || presetup) WaitForProgram(start.hProcess);
    CloseHandle(start.hProcess);
  }
  if (HasExtension(started, "exe")) return;
  Sleep(presetup ? kDocumentPausePresetup : temporary ? kDocumentPauseTemp : kDocumentPauseSetup);
}
