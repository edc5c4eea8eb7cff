#include "platform/FailureHook.h"

#include <cstdlib>

#include "platform/DiskFile.h"
#include "platform/Memory.h"

namespace {

// Before a host is installed: nothing is shown, the failed operation fails, and an exhausted heap
// still leaves no unfinished output behind.
class SilentFailures : public FailureHook {
 public:
  void OpenFailed(const char*) override {}
  void CreateFailed(const char*) override {}
  bool RetryWrite(const char*) override { return false; }
  void CloseFailed(const char*) override {}
  void ReadFailed(const char*) override {}
  void WriteFailed(const char*) override {}
  void SeekFailed(const char*) override {}
  [[noreturn]] void OutOfMemory() override {
    DiskFile::CloseAll();
    std::_Exit(2);
  }
};

SilentFailures silentFailures;
FailureHook* currentHook = &silentFailures;

}  // namespace

FailureHook& Failures() { return *currentHook; }

void SetFailureHook(FailureHook* hook) { currentHook = hook != nullptr ? hook : &silentFailures; }

void RaiseOutOfMemory() {
  currentHook->OutOfMemory();
  std::_Exit(2);  // not reached: every hook's OutOfMemory ends the process
}
