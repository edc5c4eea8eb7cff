// How the platform layer reports a failed file operation or an exhausted heap. The layer knows
// no messages and no exit codes: the host installs its reporter at start-up, and until then
// failures are not told. A failed operation returns its failure either way (a read gives -1, a
// write, seek or close false), so that the caller stops; only an exhausted heap ends the process
// from where it happens.
#pragma once

#include "platform/Types.h"

class FailureHook {
 public:
  virtual ~FailureHook() = default;
  // Reported and the caller goes on.
  virtual void OpenFailed(const char* name) = 0;
  virtual void CreateFailed(const char* name) = 0;
  // True for another try of the write.
  virtual bool RetryWrite(const char* name) = 0;
  // Failures that end the run: reported here, then the operation fails and its caller stops.
  virtual void CloseFailed(const char* name) = 0;
  virtual void ReadFailed(const char* name) = 0;
  virtual void WriteFailed(const char* name) = 0;
  virtual void SeekFailed(const char* name) = 0;
  // Never returns: no allocation in the engine has a way back.
  [[noreturn]] virtual void OutOfMemory() = 0;
  // A call that waits for someone else (a pipe, a terminal) was interrupted by a signal or
  // cancelled. True makes the call fail; false waits again. The host makes it fail when the user
  // asked to stop, so that no wait outlasts a break request.
  virtual bool StopWaiting() { return false; }
};

// The installed hook; a null argument restores the silent default.
FailureHook& Failures();
void SetFailureHook(FailureHook* hook);
