#include "host/KeepResponsive.h"

#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "platform/Strings.h"

namespace {

uint32_t quietMilliseconds = 100;
TickSource clock = TickCount;
bool started = false;
uint32_t firstTick = 0;

}  // namespace

void SetResponsivenessClock(TickSource source) { clock = source != nullptr ? source : TickCount; }

void ResetResponsiveness() { started = false; }

void SetResponsivenessQuietTime(uint32_t milliseconds) { quietMilliseconds = milliseconds; }

bool KeepResponsive() {
  if (Errors().Failure() != kExitSuccess) return false;
  const uint32_t now = clock();
  if (!started) {
    // The start is never renewed: once the quiet time is over, every call pumps.
    started = true;
    firstTick = now;
  }
  if (quietMilliseconds != 0 && now - firstTick <= quietMilliseconds) return true;
  if (App().GetRunState() != kRunning) {
    Errors().Fail(kExitUserBreak);
    return false;
  }
  App().PumpOneMessage();
  // The console records a break it finds while pumping.
  return Errors().Failure() == kExitSuccess;
}
