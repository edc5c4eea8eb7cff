#include "support/BreakCheckClock.h"

#include "host/KeepResponsive.h"

namespace zebtest {

namespace {

uint32_t fakeNow = 0;

uint32_t FakeTicks() { return fakeNow; }

}  // namespace

void ArmBreakCheck() {
  SetResponsivenessClock(FakeTicks);
  ResetResponsiveness();
  KeepResponsive();  // starts the quiet time at fakeNow
  fakeNow += 1000;
}

void RestoreBreakCheckClock() {
  SetResponsivenessClock(nullptr);
  ResetResponsiveness();
}

}  // namespace zebtest
