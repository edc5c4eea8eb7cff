#include "host/ProgressPercent.h"

unsigned ProgressPercent(uint64_t total, uint64_t done) {
  if (total == 0) return 0;
  if (done >= total) return 100;
  // done * 100 overflows only past 2^57 bytes; there a hundredth of the total is exact enough,
  // though it may round up to 100 before the end.
  if (done <= UINT64_MAX / 100) return static_cast<unsigned>(done * 100 / total);
  const uint64_t percent = done / (total / 100);
  return percent > 99 ? 99 : static_cast<unsigned>(percent);
}
