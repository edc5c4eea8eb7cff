/*
 * Keeps process-wide test switches that the file, wait and heap functions consult. A test arms a
 * switch; the matching call then counts down to a failure or an action, or runs the action before
 * or instead of the real step. The state is plain globals, so a setting lasts until it is replaced
 * or its countdown runs out.
 */
#include "platform/FaultInjection.h"

#include "platform/OsBackend.h"

namespace {

struct Armed {
  int countdown = 0;  // 0: disarmed
  uint32_t partialBytes = 0;
  bool met = false;
};

// Indexed by FileOperation, so the size must match that enum's four values.
Armed armed[4];
int writesUntilAction = 0;  // 0: disarmed
void (*afterWrite)() = nullptr;
void (*beforeNameChange)() = nullptr;
void (*insteadOfPause)() = nullptr;
size_t largestBlock = 0;  // 0: no limit

}  // namespace

void FailFileOperation(FileOperation operation, int nth, uint32_t partialBytes) {
  Armed& slot = armed[static_cast<int>(operation)];
  slot.countdown = nth > 0 ? nth : 0;
  slot.partialBytes = partialBytes;
  slot.met = false;
}

bool InjectedFailure(FileOperation operation) {
  Armed& slot = armed[static_cast<int>(operation)];
  // With `nth` 2 the first call goes from 2 to 1 and passes, the second reaches 0 and fails; at 0
  // the slot is disarmed, so later calls pass.
  if (slot.countdown == 0 || --slot.countdown != 0) return false;
  slot.met = true;
  return true;
}

bool InjectedFailureMet(FileOperation operation) { return armed[static_cast<int>(operation)].met; }

uint32_t InjectedPartialBytes() { return armed[static_cast<int>(FileOperation::Write)].partialBytes; }

void CallAfterWrite(int nth, void (*action)()) {
  // A non-zero count implies a non-null action, so WriteCompleted calls it unchecked.
  writesUntilAction = nth > 0 && action != nullptr ? nth : 0;
  afterWrite = action;
}

void WriteCompleted() {
  if (writesUntilAction == 0 || --writesUntilAction != 0) return;
  afterWrite();
}

void CallBeforeNameChange(void (*action)()) { beforeNameChange = action; }

void NameChangeComing() {
  if (beforeNameChange != nullptr) beforeNameChange();
}

void CallInsteadOfPause(void (*action)()) { insteadOfPause = action; }

void PauseOrAct(uint32_t milliseconds) {
  if (insteadOfPause != nullptr) {
    insteadOfPause();
  } else {
    os::Pause(milliseconds);
  }
}

void LimitHeapBlocks(size_t largest) { largestBlock = largest; }

bool HeapBlockRefused(size_t size) { return largestBlock != 0 && size > largestBlock; }
