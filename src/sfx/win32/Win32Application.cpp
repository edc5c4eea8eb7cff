#include "sfx/win32/Win32Application.h"

#include "host/ErrorReporter.h"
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
    // The user ended the run: the warning that nothing was extracted must not stand in for
    // the break.
    Errors().RecordCode(kExitUserBreak);
  }
  // The dialog stops at the buffer's end, so the saved password is always terminated.
  app.savedPassword[sizeof app.savedPassword - 1] = 0;
  StrCopyN(password, app.savedPassword, size - 1);
  password[size - 1] = 0;
  return password[0] != 0;
}

bool Win32Application::AskNextVolume(char* name) { return ShowNextVolumeDialog(name); }

char Win32Application::AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  ScriptSettings& settings = Settings();
  // A cancelled rename asks about the same file again.
  for (;;) {
    if (settings.overwriteAll) {
      ClearAttributes(name, nullptr);
      return 'Y';
    }
    if (settings.skipExisting) return 'N';
    switch (ShowReplaceDialog(name, newSize, newDosTime)) {
      case ReplaceChoice::YesToAll:
        settings.overwriteAll = true;
        ClearAttributes(name, nullptr);
        return 'Y';
      case ReplaceChoice::Yes:
        ClearAttributes(name, nullptr);
        return 'Y';
      case ReplaceChoice::NoToAll:
        settings.skipExisting = true;
        return 'N';
      case ReplaceChoice::No:
        return 'N';
      case ReplaceChoice::Rename:
        if (ShowRenameDialog(name)) return 'R';
        break;
      case ReplaceChoice::Cancel:
      // A question that cannot be shown would be asked forever: the run stops as on Cancel.
      case ReplaceChoice::Failed:
        Sfx().runState = kBreakRequested;
        return 'C';
    }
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
