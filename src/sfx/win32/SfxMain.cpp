// The process entry and the main routine: start-up, the start dialog, the last script phase and
// the exit code.
#include "host/ErrorReporter.h"
#include "host/MessageBlock.h"
#include "platform/Strings.h"
#include "sfx/CommandLine.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/ModuleRuntime.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/SystemLibraries.h"
#include "sfx/win32/Win32Application.h"
#include "sfx/win32/Win32ScriptHost.h"

namespace {

constexpr DWORD kAllCommonControlClasses = 0x7FF;

Win32Application application;

void ReadCommandLine(SfxApp& app) {
  CommandLineSwitches switches;
  ParseCommandLine(GetCommandLineA(), &switches);
  StrCopyN(app.commandLineTail, switches.tail, sizeof app.commandLineTail - 1);
  app.commandLineTail[sizeof app.commandLineTail - 1] = 0;
  if (switches.silent) {
    Settings().silentMode = 1;
    Settings().silentFromCommandLine = true;
  }
}

// The rich-edit classes and the common controls, all from the system folder. The common
// controls stay loaded: the progress bar's class lives in that library.
void LoadUiLibraries(SfxApp& app) {
  app.richEdit32 = LoadSystemLibrary("riched32.dll");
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
  ReadCommandLine(app);

  DWORD length = GetModuleFileNameA(nullptr, app.modulePath, sizeof app.modulePath);
  if (length == 0 || length >= sizeof app.modulePath) app.modulePath[0] = 0;
  SetEnvironmentVariableA("sfxname", app.modulePath);

  app.instance = instance;
  app.icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MODULE));
  app.bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_SIDE_PICTURE));
  LoadUiLibraries(app);

  LoadMessageBlock(app.modulePath);
  DecideRtlLayout(FindResourceA(instance, "RTL", MAKEINTRESOURCEA(5)) != nullptr);
  SetApplication(&application);

  RunStartDialog();

  if (app.runState == kRunning && app.errorCount == 0) RunScriptPhase(nullptr, ScriptPhase::Finish);
  if (app.richEdit32 != nullptr) FreeLibrary(app.richEdit32);
  if (app.richEdit20 != nullptr) FreeLibrary(app.richEdit20);
  RemoveTempFolder();
  SecureWipe(app.savedPassword, sizeof app.savedPassword);
  if (Errors().exitCode == kExitSuccess && app.runState != kRunning) {
    Errors().RecordCode(kExitUserBreak);
  }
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
