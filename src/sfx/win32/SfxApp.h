// The process-wide state of the self-extracting module: one GUI thread, one start dialog, one
// run. Everything here is reached from window procedures, so it is global by nature.
#pragma once

#include "sfx/win32/WindowsApi.h"

#include "platform/Types.h"

constexpr size_t kPathBuffer = 1024;

struct SfxApp {
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HWND startDialog = nullptr;  // owner of every dialog and message box while it exists
  HMODULE richEdit20 = nullptr;

  char modulePath[kPathBuffer] = {};
  char commandLineTail[kPathBuffer] = {};
  // /d=: the destination as a full path, over Path=, the remembered path and the current folder
  // (TempMode's folder still wins); "" when not given.
  char commandDestination[kPathBuffer] = {};
  // /quiet: no window, message box or dialog ever appears; every question takes its default.
  bool quiet = false;
  // A warning that the error reporter's resets must not forget (a log that could not be written,
  // a program that could not be started): recorded once more at the end.
  bool keptWarning = false;

  int runState = 0;  // RunState: 0 running, 1 break requested, 2 closing
  int errorCount = 0;
  bool closeMode = false;       // Install reads "Close" after errors
  bool extracting = false;      // the extraction run is in progress
  bool finished = false;        // FinishAfterFatalError has run; Close ends its wait
  bool messageLogUsed = false;  // the text pane shows the log, not the intro text

  char savedPassword[128] = {};

  char* scriptText = nullptr;  // the archive comment, zero-terminated; null when there is none
  size_t scriptLength = 0;
};

SfxApp& Sfx();

// Takes and dispatches at most one waiting window message; keyboard input for the start dialog
// goes through the dialog manager so that Esc and Enter keep working during a run.
void PumpOneMessage();

// The start dialog "STARTDLG": runs modally until the user or the run closes it.
void RunStartDialog();
// The state after a fatal error: Close on the button, the window shown, and a wait until the user
// closes it.
void FinishAfterFatalError();
