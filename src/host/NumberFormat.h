// Numbers as the user reads them: file sizes in the replace dialog.
#pragma once

#include "platform/Types.h"

// Enough for every 64-bit value with its separators.
constexpr size_t kFormattedNumberSize = 32;

// The value in decimal, grouped by threes with the user's thousands separator, into `out`
// (`size` bytes, terminated). When the groups do not fit, the plain digits; when those do not
// either, as many as fit.
void FormatNumber(uint64_t value, char* out, size_t size);
