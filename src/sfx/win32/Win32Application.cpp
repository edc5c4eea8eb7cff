#include "sfx/win32/Win32Application.h"

#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "host/ProgressPercent.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/MessageLog.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/RunLog.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/ShellStrings.h"
#include "view/win32/WindowText.h"

void Win32Application::AppendLogLine(const char* text, bool isError) {
  WriteRunLog(text);
  AppendToMessageLog(text, isError);
}

namespace {

// Under /quiet a password has no default: the question ends the run as its Cancel would, and
// the log says why.
bool AnswerPasswordQuestion(const char* name) {
  if (!Sfx().quiet) return ShowPasswordDialog(name);
  LogError(GetString(kStrNoPasswordQuestion), name);
  return false;
}

}  // namespace

bool Win32Application::AskPassword(PasswordKind, const char* name, char* password, size_t size) {
  SfxApp& app = Sfx();
  if (app.savedPassword[0] == 0 && !AnswerPasswordQuestion(name)) {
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

// Under /quiet a missing volume stays missing, as after Cancel; the run logs which one it was.
bool Win32Application::AskNextVolume(char* name) {
  return !Sfx().quiet && ShowNextVolumeDialog(name);
}

char Win32Application::AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  ScriptSettings& settings = Settings();
  // A cancelled rename asks about the same file again.
  for (;;) {
    // Unattended, an existing file is replaced unless the script says to keep it.
    if (settings.overwriteAll || (Sfx().quiet && !settings.skipExisting)) {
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
  // Under /quiet nobody can free the disk: the write error stands.
  return !Sfx().quiet && ShowMessageBox(Sfx().startDialog, text, caption,
                                        MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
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
