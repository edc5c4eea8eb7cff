/*
 * Logs failures and merges their codes into one exit code. Read, write, seek, close and memory
 * errors end in FailAndExit, which records the code, closes the files, lets the application finish
 * and ends the process. Open and create errors are only logged, so their callers must record a
 * code themselves.
 */
#include "extract/ErrorReporter.h"

#include <cstdio>
#include <cstdlib>

#include "extract/Application.h"
#include "platform/DiskFile.h"
#include "platform/Strings.h"
#include "sfx/Messages.h"

ErrorReporter& Errors() {
  static ErrorReporter reporter;
  return reporter;
}

void ExitProcessWith(int code) {
  // _Exit runs no destructors or exit handlers and may drop buffered output, so both streams are
  // flushed first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// A warning or user break replaces only success, and a fatal error also replaces a warning. Other
// codes overwrite: kExitWrite after kExitFatal leaves kExitWrite, while kExitWarning after
// kExitWrite changes nothing.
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

void ErrorReporter::FailAndExit(int code) {
  RecordCode(code);
  DiskFile::CloseAll();
  App().FinishAfterFatalError();
  // The process ends with the code of this failure, not with the merged one.
  ExitProcessWith(code);
}

void ErrorReporter::OutOfMemory() {
  // Shown even after a break request.
  LogError(GetString(kMsgNoMemory));
  FailAndExit(kExitMemory);
}

void ErrorReporter::ReportCloseError(const char* name) {
  LogErrorIfRunning(GetString(kMsgCloseError), name);
  FailAndExit(kExitFatal);
}

void ErrorReporter::ReportReadError(const char* name) {
  LogErrorIfRunning(GetString(kMsgReadError), name);
  FailAndExit(kExitFatal);
}

void ErrorReporter::ReportWriteError(const char* name) {
  LogErrorIfRunning(GetString(kMsgWriteError), name);
  FailAndExit(kExitWrite);
}

void ErrorReporter::ReportSeekError(const char* name) {
  LogErrorIfRunning(GetString(kMsgSeekError), name);
  FailAndExit(kExitFatal);
}

void ErrorReporter::ReportOpenError(const char* name) {
  LogErrorIfRunning(GetString(kMsgCannotOpen), name);
}

void ErrorReporter::ReportCreateError(const char* name) {
  LogErrorIfRunning(GetString(kMsgCannotCreate), name);
}

bool ErrorReporter::AskRetryWrite(const char* name) {
  char text[kNameSize * 2];
  Format(text, sizeof text, GetString(kMsgWriteError), name);
  char caption[256];
  StrCopyN(caption, GetString(kMsgError), sizeof caption - 1);
  // Terminates a caption that fills all 255 characters.
  caption[sizeof caption - 1] = 0;
  return App().AskRetryWrite(text, caption);
}

void RaiseOutOfMemory() { Errors().OutOfMemory(); }
