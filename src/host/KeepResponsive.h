// The periodic break check of long loops: keeps the window alive and honours Cancel.
#pragma once

#include "platform/Types.h"

// True to go on. Does nothing during the first 100 ms (the quiet time) after its first call in
// the process. After that, a requested break is recorded as the failure that ends the run, with
// the user-break code, and the answer is false; otherwise one waiting window message is taken and
// dispatched. False as well once the run has failed.
bool KeepResponsive();
// The quiet time in milliseconds. A program without a window to bring up (the console tool)
// sets 0, so that an interrupt is honoured at the next check.
void SetResponsivenessQuietTime(uint32_t milliseconds);

// The clock the check reads, in milliseconds; tests replace it. Null restores the system's.
using TickSource = uint32_t (*)();
void SetResponsivenessClock(TickSource clock);
// Forgets the first call, so that the quiet time starts again with the next one.
void ResetResponsiveness();
