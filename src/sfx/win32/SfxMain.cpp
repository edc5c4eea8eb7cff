// The process entry and the main routine: start-up, the start dialog, the last script phase and
// the exit code.
#include "host/ErrorReporter.h"
#include "host/MessageBlock.h"
#include "host/Messages.h"
#include "platform/Environment.h"
#include "platform/Paths.h"
#include "platform/StoredText.h"
#include "platform/Strings.h"
#include "sfx/CommandLine.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/ModuleRuntime.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/RunLog.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/ShellStrings.h"
#include "sfx/win32/SystemLibraries.h"
#include "sfx/win32/Win32Application.h"
#include "sfx/win32/Win32ScriptHost.h"
#include "view/win32/WindowText.h"

namespace {

constexpr DWORD kAllCommonControlClasses = 0x7FF;

Win32Application application;

// Opens the run log as well: a relative name, like a relative destination, is taken from the
// folder the module was started in.
bool ReadCommandLine(SfxApp& app) {
  CommandLineSwitches switches;
  const wchar16* wide = reinterpret_cast<const wchar16*>(GetCommandLineW());
  DynArray<char> commandLine;
  WideToText(wide, StrLenW(wide), commandLine);
  ParseCommandLine(commandLine.Data(), &switches);
  StrCopy(app.commandLineTail, switches.tail);
  app.quiet = switches.quiet;
  if (switches.silent || switches.quiet) {
    Settings().silentMode = 1;
    Settings().silentFromCommandLine = true;
  }
  if (switches.destination[0] != 0) FullPathOf(switches.destination, app.commandDestination);
  OpenRunLog(switches.logFile);
  return switches.help;
}

// The switches and the exit codes, in a box; under /quiet only in the run log.
void ShowHelp(const SfxApp& app) {
  // Every line may be a translation of the longest kind.
  char text[(kStrLastHelpLine - kStrFirstHelpLine + 1 + 9) * (kMessageReplacementSize + 16)];
  text[0] = 0;
  for (int number = kStrFirstHelpLine; number <= kStrLastHelpLine; ++number) {
    size_t length = StrLen(text);
    Format(text + length, sizeof text - length, GetString(number), NamePart(app.modulePath));
    StrAppend(text, "\n");
  }
  const int codes[] = {kExitSuccess, kExitWarning, kExitFatal, kExitCrc,        kExitWrite,
                       kExitOpen,    kExitMemory,  kExitCreate, kExitUserBreak};
  for (int code : codes) {
    size_t length = StrLen(text);
    Format(text + length, sizeof text - length, "%d\t%s\n", code, MeaningOfExitCode(code));
  }
  WriteRunLog(text);
  if (!app.quiet) ShowMessageBox(nullptr, text, NamePart(app.modulePath), MB_ICONINFORMATION);
}

// The rich-edit class (its Unicode form, from riched20: the old "RichEdit" class of riched32 is
// an ANSI window) and the common controls, all from the system folder. The common controls stay
// loaded: the progress bar's class lives in that library.
void LoadUiLibraries(SfxApp& app) {
  app.richEdit20 = LoadSystemLibrary("riched20.dll");
  HMODULE controls = LoadSystemLibrary("comctl32.dll");
  if (controls == nullptr) return;
  typedef BOOL(WINAPI * InitFunction)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<InitFunction>(
      reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
  if (init != nullptr) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, kAllCommonControlClasses};
    init(&classes);
  } else {
    typedef void(WINAPI * OldInitFunction)();
    auto oldInit = reinterpret_cast<OldInitFunction>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControls")));
    if (oldInit != nullptr) oldInit();
  }
}

UINT RunModule(HINSTANCE instance) {
  RestrictLibrarySearch();
  SfxApp& app = Sfx();
  BuildLeadByteTable();

  wchar_t modulePath[kPathBuffer];
  DWORD length = GetModuleFileNameW(nullptr, modulePath, kPathBuffer);
  if (length == 0 || length >= kPathBuffer ||
      !ToNarrow(reinterpret_cast<wchar16*>(modulePath), app.modulePath, sizeof app.modulePath)) {
    app.modulePath[0] = 0;
  }
  SetEnvironmentValue("sfxname", app.modulePath);

  app.instance = instance;
  app.icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MODULE));
  app.bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_SIDE_PICTURE));
  LoadUiLibraries(app);

  LoadMessageBlock(app.modulePath);
  DecideRtlLayout(FindResourceA(instance, "RTL", MAKEINTRESOURCEA(5)) != nullptr);
  SetApplication(&application);

  if (ReadCommandLine(app)) {
    ShowHelp(app);
  } else {
    RunStartDialog();
    if (app.runState == kRunning && app.errorCount == 0) {
      RunScriptPhase(nullptr, ScriptPhase::Finish);
    }
  }
  if (app.richEdit20 != nullptr) FreeLibrary(app.richEdit20);
  RemoveTempFolder();
  SecureWipe(app.savedPassword, sizeof app.savedPassword);
  if (Errors().exitCode == kExitSuccess && app.runState != kRunning) {
    Errors().RecordCode(kExitUserBreak);
  }
  if (app.keptWarning) Errors().RecordCode(kExitWarning);
  CloseRunLog(Errors().exitCode);
  // The last line itself may fail: the log then names no code, and the code tells of the log.
  if (app.keptWarning) Errors().RecordCode(kExitWarning);
  app.runState = kClosing;
  return static_cast<UINT>(Errors().exitCode);
}

}  // namespace

// The process entry (the linker's -e): Windows calls it with a stack aligned to four bytes only,
// while the code keeps 16-byte values on the stack.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer, used)) void ModuleEntry() {
  RunStaticConstructors();
  UINT exitCode = RunModule(GetModuleHandleA(nullptr));
  RunExitHandlers();
  ExitProcess(exitCode);
}
