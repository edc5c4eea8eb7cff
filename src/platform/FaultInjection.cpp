#include "platform/FaultInjection.h"

namespace {

struct Armed {
  int countdown = 0;  // 0: disarmed
  uint32_t partialBytes = 0;
};

Armed armed[3];

}  // namespace

void FailFileOperation(FileOperation operation, int nth, uint32_t partialBytes) {
  Armed& slot = armed[static_cast<int>(operation)];
  slot.countdown = nth > 0 ? nth : 0;
  slot.partialBytes = partialBytes;
}

bool InjectedFailure(FileOperation operation) {
  Armed& slot = armed[static_cast<int>(operation)];
  if (slot.countdown == 0) return false;
  return --slot.countdown == 0;
}

uint32_t InjectedPartialBytes() { return armed[static_cast<int>(FileOperation::Write)].partialBytes; }
