// The application operations: the only way the engine reaches the user.
// Three implementations exist: the Win32 start dialog, the console tool and a scripted one for
// tests. The engine never handles windows or terminals itself.
#pragma once

#include "platform/Types.h"

enum RunState { kRunning = 0, kBreakRequested = 1, kClosing = 2 };

enum class PasswordKind { File, Archive };

class Application {
 public:
  virtual ~Application() = default;

  // One formatted line for the message log; error lines are shown as errors.
  virtual void AppendLogLine(const char* text, bool isError) = 0;

  // Fills `password` (128 bytes, zero-terminated) and returns true when it is not empty.
  // Cancel empties it and sets the break request.
  virtual bool AskPassword(PasswordKind kind, const char* name, char* password, size_t size) = 0;
  // `name` (1024 bytes) holds the proposed volume name and receives the chosen one.
  // Returns false for Cancel.
  virtual bool AskNextVolume(char* name) = 0;
  // Answers 'Y' (overwrite; the existing file's attributes are cleared), 'N' (skip), 'R' (rename:
  // `name`, 1024 bytes, holds the new name) or 'C' (cancel; the break request is set).
  virtual char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) = 0;
  // The write-retry question: true for Retry, false for Cancel.
  virtual bool AskRetryWrite(const char* text, const char* caption) = 0;

  virtual void ShowProgress(uint64_t total, uint64_t done) = 0;
  // Takes and dispatches at most one waiting window message.
  virtual void PumpOneMessage() = 0;
  // Shows the end state after a fatal error; returns when the process may end.
  virtual void FinishAfterFatalError() = 0;

  virtual int GetRunState() const = 0;
  virtual void SetRunState(int state) = 0;
  // Errors logged so far (an error line counts one; LogError without text counts one).
  virtual void CountError() = 0;
};

// The process's application; set once at start-up, before any engine call. Also installs the
// error reporter as the platform layer's failure hook.
Application& App();
void SetApplication(Application* app);
