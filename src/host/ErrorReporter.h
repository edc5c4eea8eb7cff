// The one process-wide holder of the exit code and of the failure that ends a run, the standard
// failure reports of file operations, and the end of the process after such a failure. The
// engine only reports and records: it stops at once and returns, and the program's top (the
// module's dialog, a command of zeb) ends the process with FailAndExit.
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
  void Reset() {
    exitCode = kExitSuccess;
    failure_ = kExitSuccess;
  }
  // 1 and 255 only over 0; 2 only over 0 and 1; any other code replaces.
  void RecordCode(int code);
  // Records the code as the failure that ends the run (the first one stays): nothing more is
  // logged, the engine stops where it stands, and the program's top ends the process with it.
  void Fail(int code);
  // The code of the failure that ends the run; 0 while it goes on.
  int Failure() const { return failure_; }
  // The one end of a process after a failure: makes `code` the recorded code (whatever was
  // merged before), closes every open file (deleting unfinished new ones), lets the application
  // show its end state and ends the process with it. Only the programs' tops call it, and an
  // exhausted heap.
  [[noreturn]] void FailAndExit(int code);

  [[noreturn]] void OutOfMemory();
  // Each reports the failure and records it as the end of the run.
  void ReportCloseError(const char* name);
  void ReportReadError(const char* name);
  void ReportWriteError(const char* name);
  void ReportSeekError(const char* name);
  void ReportOpenError(const char* name);
  void ReportCreateError(const char* name);
  bool AskRetryWrite(const char* name);

  int exitCode = kExitSuccess;

 private:
  int failure_ = kExitSuccess;
};

ErrorReporter& Errors();

// Makes the reporter the platform layer's failure hook; part of every program's start-up.
void InstallErrorReporter();

// Ends the process with `code`, flushing standard output first: the one place the engine leaves.
[[noreturn]] void ExitProcessWith(int code);
