// The percentage a progress display shows, shared by the module's progress bar and the console.
#pragma once

#include "platform/Types.h"

// `done` of `total` in whole percent, rounded down, never past 100; 0 while the total is unknown
// (0). Exact over the full 64-bit range: an archive over 4 GiB counts as what it is.
unsigned ProgressPercent(uint64_t total, uint64_t done);
