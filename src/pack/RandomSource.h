// Unpredictable bytes from the operating system, for salts.
#pragma once

#include "platform/Types.h"

// Fills `data` with `size` random bytes; false when the system source fails (then nothing
// encrypted may be written: a predictable salt would weaken every key derived from it).
bool FillRandom(uint8_t* data, size_t size);
