// Drives the periodic break check by a clock of the test's own instead of waiting for time to
// pass.
#pragma once

namespace zebtest {

// From the next call on, the check acts: its clock stands past the quiet time after its start.
void ArmBreakCheck();
// Back to the system clock, with the quiet time starting again at the next call.
void RestoreBreakCheckClock();

}  // namespace zebtest
