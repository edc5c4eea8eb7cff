#include "host/ErrorReporter.h"

#include <cstdio>
#include <cstdlib>

#include "host/Application.h"
#include "host/MessageBlock.h"
#include "platform/DiskFile.h"
#include "platform/FailureHook.h"
#include "platform/Strings.h"
#include "host/Messages.h"

ErrorReporter& Errors() {
  static ErrorReporter reporter;
  return reporter;
}

void ExitProcessWith(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flushes
  // above.
  std::_Exit(code);
}

// After a checksum error (3), a warning (1) or fatal error (2) leaves 3 in place, but a create
// error (9) replaces it. A user break (255) is likewise kept against 1 and 2.
void ErrorReporter::RecordCode(int code) {
  switch (code) {
    case kExitWarning:
    case kExitUserBreak:
      if (exitCode == kExitSuccess) exitCode = code;
      break;
    case kExitFatal:
      if (exitCode == kExitSuccess || exitCode == kExitWarning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

void ErrorReporter::Fail(int code) {
  RecordCode(code);
  if (failure_ == kExitSuccess) failure_ = code;
}

void ErrorReporter::FailAndExit(int code) {
  // The process ends with the code of this failure, not with the merged one; the recorded code
  // says so too, for an end state that names it.
  exitCode = code;
  DiskFile::CloseAll();
  App().FinishAfterFatalError();
  ExitProcessWith(code);
}

void ErrorReporter::OutOfMemory() {
  // Shown even after a break request.
  LogError(GetString(kMsgNoMemory));
  FailAndExit(kExitMemory);
}

void ErrorReporter::ReportCloseError(const char* name) {
  LogErrorIfRunning(GetString(kMsgCloseError), name);
  Fail(kExitFatal);
}

void ErrorReporter::ReportReadError(const char* name) {
  LogErrorIfRunning(GetString(kMsgReadError), name);
  Fail(kExitFatal);
}

void ErrorReporter::ReportWriteError(const char* name) {
  LogErrorIfRunning(GetString(kMsgWriteError), name);
  Fail(kExitWrite);
}

void ErrorReporter::ReportSeekError(const char* name) {
  LogErrorIfRunning(GetString(kMsgSeekError), name);
  Fail(kExitFatal);
}

void ErrorReporter::ReportOpenError(const char* name) {
  LogErrorIfRunning(GetString(kMsgCannotOpen), name);
}

void ErrorReporter::ReportCreateError(const char* name) {
  LogErrorIfRunning(GetString(kMsgCannotCreate), name);
}

bool ErrorReporter::AskRetryWrite(const char* name) {
  // A run that has ended asks nothing more.
  if (failure_ != kExitSuccess) return false;
  char text[kNameSize * 2];
  Format(text, sizeof text, GetString(kMsgWriteError), name);
  char caption[kMessageReplacementSize];
  StrCopyN(caption, GetString(kMsgError), sizeof caption - 1);
  caption[sizeof caption - 1] = 0;
  return App().AskRetryWrite(text, caption);
}

namespace {

// The platform layer's failures, told the way the engine tells every failure.
class ReportingFailureHook : public FailureHook {
 public:
  void OpenFailed(const char* name) override { Errors().ReportOpenError(name); }
  void CreateFailed(const char* name) override {
    Errors().RecordCode(kExitCreate);
    Errors().ReportCreateError(name);
  }
  bool RetryWrite(const char* name) override { return Errors().AskRetryWrite(name); }
  void CloseFailed(const char* name) override { Errors().ReportCloseError(name); }
  void ReadFailed(const char* name) override { Errors().ReportReadError(name); }
  void WriteFailed(const char* name) override { Errors().ReportWriteError(name); }
  void SeekFailed(const char* name) override { Errors().ReportSeekError(name); }
  [[noreturn]] void OutOfMemory() override { Errors().OutOfMemory(); }
  // A break request ends a wait as it ends the data path: at once, with the break's code.
  bool StopWaiting() override {
    if (App().GetRunState() != kRunning) Errors().Fail(kExitUserBreak);
    return Errors().Failure() != kExitSuccess;
  }
};

// Static, because the platform layer is handed its address and may call it until the process ends.
ReportingFailureHook reportingFailureHook;

}  // namespace

void InstallErrorReporter() { SetFailureHook(&reportingFailureHook); }
