// The start dialog "STARTDLG": intro text, destination, Install, Cancel and Browse, the progress
// bar and the log. The extraction runs synchronously inside Install.
#include "archive/Archive.h"
#include "extract/RunPasswords.h"
#include "extract/ServiceData.h"
#include "extract/ExtractionRun.h"
#include "host/ErrorReporter.h"
#include "host/MessageBlock.h"
#include "host/Messages.h"
#include "platform/Crc32.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/Strings.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/DialogHook.h"
#include "sfx/win32/Dialogs.h"
#include "sfx/win32/ErrorBox.h"
#include "sfx/win32/ShellStrings.h"
#include "sfx/win32/IntroText.h"
#include "sfx/win32/Registry.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/RunLog.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/SystemLibraries.h"
#include "sfx/win32/Win32ScriptHost.h"
#include "view/win32/WindowText.h"

namespace {

constexpr DWORD kRichEditStyle = 0x50A10844;  // child, visible, border, vscroll, tab stop,
                                              // read-only, auto vscroll, multi-line
constexpr LPARAM kRichEditTextLimit = 0x400000;
constexpr int kFirstIntroPiece = 150;
constexpr int kLastIntroPiece = 155;

// Turns the plain edit pane into a rich-edit control under the same number, in the same place
// of the tab order: the Unicode class of riched20, so that the log shows every character. On
// failure the edit stays.
void UpgradeTextPane(HWND dialog) {
  HWND edit = GetDlgItem(dialog, IDC_TEXT_PANE);
  if (edit == nullptr) return;
  RECT rect;
  GetWindowRect(edit, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  HWND rich = CreateWindowExW(0, L"RichEdit20W", L"", kRichEditStyle, rect.left, rect.top,
                              rect.right - rect.left + 1, rect.bottom - rect.top + 1, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TEXT_PANE)),
                              Sfx().instance, nullptr);
  if (rich == nullptr) return;
  SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  DestroyWindow(edit);
  SendMessageW(rich, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageW(rich, EM_EXLIMITTEXT, 0, kRichEditTextLimit);
}

// File-system completion in the destination's edit part. shlwapi is usually mapped already by
// the shell library; otherwise it comes from the system folder. Without it the field just does
// not complete.
void EnableAutoComplete(HWND dialog) {
  if (NtVersion() < 5) return;
  typedef HRESULT(WINAPI * AutoCompleteFunction)(HWND, DWORD);
  static AutoCompleteFunction autoComplete = nullptr;
  if (autoComplete == nullptr) {
    HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
    if (shlwapi == nullptr) shlwapi = LoadSystemLibrary("shlwapi.dll");
    if (shlwapi == nullptr) return;
    autoComplete = reinterpret_cast<AutoCompleteFunction>(
        reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
    if (autoComplete == nullptr) return;
  }
  HWND field = GetDlgItem(dialog, IDC_DESTINATION);
  char className[16];
  GetClassNameA(field, className, sizeof className);
  if (CompareNoCase(className, "EDIT") != 0) field = FindWindowExA(field, nullptr, "EDIT", nullptr);
  if (field != nullptr) autoComplete(field, 0x10);
}

// The archive comment becomes the script. Failures show only as log lines and an empty script.
void ReadScript() {
  SfxApp& app = Sfx();
  Errors().Reset();
  // Encrypted headers are asked for here; the application keeps the answer for the extraction.
  Password password;
  RunPasswords passwords(password);
  Archive archive(&passwords);
  DynArray<char> comment;
  const bool read = archive.Open(app.modulePath) && ReadComment(archive, password.Text(), comment);
  // A read error or a cancelled password for the names ends the run before it began.
  if (Errors().Failure() != kExitSuccess) Errors().FailAndExit(Errors().Failure());
  if (read && comment.Size() > 0) {
    app.scriptLength = comment.Size();
    app.scriptText = static_cast<char*>(Alloc(app.scriptLength + 1));
    if (app.scriptText == nullptr) RaiseOutOfMemory();
    MemCopy(app.scriptText, comment.Data(), app.scriptLength);
    app.scriptText[app.scriptLength] = 0;
  }
}

void ShowDefaultIntro() {
  char text[(kLastIntroPiece - kFirstIntroPiece + 1) * (kMessageReplacementSize + 1)];
  text[0] = 0;
  for (int number = kFirstIntroPiece; number <= kLastIntroPiece; ++number) {
    size_t length = StrLen(text);
    Format(text + length, sizeof text - length, " %s", GetString(number));
  }
  if (Settings().silentMode == 0) ShowIntroText(text);
}

void OnInitDialog(HWND dialog) {
  SfxApp& app = Sfx();
  ScriptSettings& settings = Settings();
  app.startDialog = dialog;
  if (app.icon != nullptr) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(app.icon));
  if (app.bitmap != nullptr) {
    SendDlgItemMessageA(dialog, IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(app.bitmap));
  }
  UpgradeTextPane(dialog);
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

  char folder[kPathBuffer];
  CurrentFolder(folder, sizeof folder);
  SetItemText(dialog, IDC_DESTINATION, app.commandDestination[0] != 0 ? app.commandDestination : folder);

  app.messageLogUsed = false;
  ReadScript();
  RunScriptPhase(dialog, ScriptPhase::Scan);
  if (!app.messageLogUsed) ShowDefaultIntro();
  // The completion is a COM object: only after the intro's text view has started OLE on this
  // thread can the shell make it.
  EnableAutoComplete(dialog);
  if (app.scriptText != nullptr) {
    RunScriptPhase(dialog, ScriptPhase::Intro);
    if (app.runState != 0) return;  // the TempMode question was declined
    // The command line's destination over the script's Path and the remembered one; TempMode's
    // folder, chosen after this, still takes its place.
    if (app.commandDestination[0] != 0) {
      SetItemText(dialog, IDC_DESTINATION, app.commandDestination);
    }
    if (settings.introText.Present() && settings.silentMode == 0) {
      ShowIntroText(settings.introText.Text());
    }
    settings.introText.Release();
    if (settings.silentMode != 1 && !ShowLicenseDialog(dialog)) {
      app.runState = 1;
      EndDialog(dialog, 1);
      return;
    }
    RunScriptPhase(dialog, ScriptPhase::Prepare);
    if (app.runState != 0) return;
  }
  if (settings.silentMode == 2) EnableWindow(GetDlgItem(dialog, IDC_DESTINATION), FALSE);
  if (settings.tempMode) {
    EnableWindow(GetDlgItem(dialog, IDC_BROWSE), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_DESTINATION), FALSE);
  }
  if (settings.silentMode != 0 && app.runState == 0) {
    // Mode 1 installs before the window is first shown; the others show it first.
    if (settings.silentMode == 1) {
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
  }
}

// A destination that cannot be made is a folder that cannot be created, whatever the reason.
void ShowDestinationError(const char* destination) {
  char text[kPathBuffer + kMessageReplacementSize + 8];
  Format(text, sizeof text, "\"%s\"\n%s", destination, GetString(kStrFolderNotAccessible));
  Errors().RecordCode(kExitCreate);
  ShowErrorBox(text);
}

void SetControlsForRun(HWND dialog, BOOL enabled) {
  EnableWindow(GetDlgItem(dialog, IDC_BROWSE), enabled);
  EnableWindow(GetDlgItem(dialog, IDC_DESTINATION), enabled);
  EnableWindow(GetDlgItem(dialog, IDOK), enabled);
}

void OnInstall(HWND dialog) {
  SfxApp& app = Sfx();
  char destination[kPathBuffer];
  GetItemText(dialog, IDC_DESTINATION, destination, sizeof destination);
  if (app.closeMode) {
    if (app.finished) app.runState = 2;
    EndDialog(dialog, 1);
    return;
  }
  HWND pane = GetDlgItem(dialog, IDC_TEXT_PANE);
  if (app.errorCount == 0) {
    SendMessageW(pane, EM_SETSEL, 0, -1);
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  SetFocus(pane);

  MakePath(destination, nullptr, false);
  if (!SetCurrentFolder(destination, nullptr)) {
    ShowDestinationError(destination);
    ++app.errorCount;
    EndDialog(dialog, 0);
    return;
  }
  SaveRememberedPath(destination);

  app.extracting = true;
  SetControlsForRun(dialog, FALSE);
  RunScriptPhase(dialog, ScriptPhase::PreExtract);
  RunScriptPhase(dialog, ScriptPhase::CleanTarget);
  {
    Password password;
    ExtractionRun run(password, ExtractionRequest());
    // A failure that ended the extraction (a read or write error, a break in the data) ends the
    // module while the run still holds the file it was writing: the end of the process removes
    // it, the end state is shown, and nothing of the script runs after it.
    const char* const archives[] = {app.modulePath};
    if (run.Run(archives, 1).failure != kExitSuccess) Errors().FailAndExit(Errors().Failure());
  }
  RunScriptPhase(dialog, ScriptPhase::PostExtract);
  SetControlsForRun(dialog, TRUE);
  app.extracting = false;

  if (app.errorCount > 0) {
    app.closeMode = true;
    SetItemText(dialog, IDOK, GetString(kMsgClose));
    int code = Errors().exitCode;
    // Unattended, there is no information window to point at: the log holds the lines.
    int summary = code == kExitCreate ? kStrFilesNotCreated
                  : code == kExitCrc  ? kStrFilesCorrupt
                  : app.quiet         ? kStrErrorsSummaryUnattended
                                      : kMsgErrorsSummary;
    ShowErrorBox(GetString(summary));
    // Unattended, nobody reads the window: the log holds what it would show.
    if (app.quiet) EndDialog(dialog, 1);
  } else {
    EndDialog(dialog, 1);
  }
}

void OnCancel(HWND dialog) {
  SfxApp& app = Sfx();
  if (app.extracting) app.runState = 1;
  if (!app.extracting || app.errorCount == 0) {
    app.runState = 2;
    EndDialog(dialog, 0);
  }
}

void OnBrowse(HWND dialog) {
  char path[kPathBuffer];
  if (ChooseFolder(dialog, GetString(kStrSelectFolder), path)) {
    SetItemText(dialog, IDC_DESTINATION, path);
  }
}

INT_PTR CALLBACK StartDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "STARTDLG");
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnInstall(dialog);
          return TRUE;
        case IDCANCEL:
          OnCancel(dialog);
          return TRUE;
        case IDC_BROWSE:
          OnBrowse(dialog);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

void RunStartDialog() {
  DialogBoxParamW(Sfx().instance, L"STARTDLG", nullptr, StartDialogProcedure, 0);
  Sfx().startDialog = nullptr;
}

void FinishAfterFatalError() {
  SfxApp& app = Sfx();
  app.closeMode = true;
  HWND dialog = app.startDialog;
  if (dialog != nullptr) {
    SetItemText(dialog, IDOK, GetString(kMsgClose));
    // The run disabled the button; a Close that cannot be pressed would leave only Cancel.
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
  }
  app.extracting = false;
  app.finished = true;
  if (dialog != nullptr && !app.quiet) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (app.scriptText == nullptr && !app.messageLogUsed) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    MSG waiting;
    while (app.runState != 2 && IsWindow(dialog)) {
      // Nothing waiting: sleep until something arrives instead of spinning.
      if (!PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      PumpOneMessage();
    }
  }
  RemoveTempFolder();
  CloseRunLog(Errors().exitCode);
}
