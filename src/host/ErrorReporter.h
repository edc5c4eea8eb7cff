// The one process-wide holder of the exit code, the standard failure reports of file operations,
// and the fatal exit that closes every open file first.
#pragma once

#include "platform/Types.h"

enum ExitCode {
  kExitSuccess = 0,
  kExitWarning = 1,
  kExitFatal = 2,
  kExitCrc = 3,
  kExitWrite = 5,
  kExitOpen = 6,
  kExitUsage = 7,  // the command-line tool only
  kExitMemory = 8,
  kExitCreate = 9,
  kExitUserBreak = 255,
};

class ErrorReporter {
 public:
  void Reset() { exitCode = kExitSuccess; }
  // 1 and 255 only over 0; 2 only over 0 and 1; any other code replaces.
  void RecordCode(int code);
  // Makes `code` the recorded code (whatever was merged before), closes every open file (deleting
  // unfinished new ones), lets the application show its end state and ends the process with it.
  [[noreturn]] void FailAndExit(int code);

  [[noreturn]] void OutOfMemory();
  [[noreturn]] void ReportCloseError(const char* name);
  [[noreturn]] void ReportReadError(const char* name);
  [[noreturn]] void ReportWriteError(const char* name);
  [[noreturn]] void ReportSeekError(const char* name);
  void ReportOpenError(const char* name);
  void ReportCreateError(const char* name);
  bool AskRetryWrite(const char* name);

  int exitCode = kExitSuccess;
};

ErrorReporter& Errors();

// Makes the reporter the platform layer's failure hook; part of every program's start-up.
void InstallErrorReporter();

// Ends the process with `code`, flushing standard output first: the one place the engine leaves.
[[noreturn]] void ExitProcessWith(int code);
