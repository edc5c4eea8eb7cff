#include "sfx/win32/Win32Application.h"

#include "host/ProgressPercent.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/MessageLog.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"

void Win32Application::AppendLogLine(const char* text, bool isError) {
  AppendToMessageLog(text, isError);
}

bool Win32Application::AskPassword(PasswordKind, const char* name, char* password, size_t size) {
  SfxApp& app = Sfx();
  if (app.savedPassword[0] == 0 && !ShowPasswordDialog(name)) {
    SecureWipe(app.savedPassword, sizeof app.savedPassword);
    app.runState = kBreakRequested;
  }
  // The dialog stops at the buffer's end, so the saved password is always terminated.
  app.savedPassword[sizeof app.savedPassword - 1] = 0;
  StrCopyN(password, app.savedPassword, size - 1);
  password[size - 1] = 0;
  return password[0] != 0;
}

bool Win32Application::AskNextVolume(char* name) { return ShowNextVolumeDialog(name); }

// Until the replace dialog arrives with the other dialogs, a message box asks: Yes replaces,
// No keeps the existing file, Cancel stops the run. The script's Overwrite answers first.
char Win32Application::AskReplace(char* name, uint64_t, uint32_t) {
  ScriptSettings& settings = Settings();
  if (settings.overwriteAll) {
    ClearAttributes(name, nullptr);
    return 'Y';
  }
  if (settings.skipExisting) return 'N';
  char text[kPathBuffer + 128];
  Format(text, sizeof text, "The following file already exists\n%s\n\nWould you like to replace it?",
         name);
  switch (MessageBoxA(Sfx().startDialog, text, "Confirm file replace",
                      MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      ClearAttributes(name, nullptr);
      return 'Y';
    case IDNO:
      return 'N';
    default:
      Sfx().runState = kBreakRequested;
      return 'C';
  }
}

bool Win32Application::AskRetryWrite(const char* text, const char* caption) {
  return MessageBoxA(Sfx().startDialog, text, caption, MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

void Win32Application::ShowProgress(uint64_t total, uint64_t done) {
  HWND dialog = Sfx().startDialog;
  if (dialog != nullptr) {
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, ProgressPercent(total, done), 0);
  }
  ::PumpOneMessage();
}

void Win32Application::PumpOneMessage() { ::PumpOneMessage(); }

void Win32Application::FinishAfterFatalError() { ::FinishAfterFatalError(); }

int Win32Application::GetRunState() const { return Sfx().runState; }

void Win32Application::SetRunState(int state) { Sfx().runState = state; }

void Win32Application::CountError() { ++Sfx().errorCount; }
