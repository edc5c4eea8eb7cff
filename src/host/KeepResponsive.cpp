#include "host/KeepResponsive.h"

#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "platform/Strings.h"

namespace {

constexpr uint32_t kQuietMilliseconds = 100;

bool started = false;
uint32_t firstTick = 0;

}  // namespace

void KeepResponsive() {
  const uint32_t now = TickCount();
  if (!started) {
    // The start is never renewed: once the quiet time is over, every call pumps.
    started = true;
    firstTick = now;
  }
  if (now - firstTick <= kQuietMilliseconds) return;
  if (App().GetRunState() != kRunning) {
    Errors().RecordCode(kExitUserBreak);
    Errors().FailAndExit(kExitUserBreak);
  }
  App().PumpOneMessage();
}
