// The progress percentage of the module's bar and the console, over the whole 64-bit range.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/ProgressPercent.h"

namespace {

constexpr uint64_t kGiB = 1ull << 30;

TEST(ProgressPercent, CountsEveryByteOfLargeArchives) {
  struct Case {
    uint64_t total, done;
    unsigned percent;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 500, 0},  // an unknown total shows nothing done
      {1000, 0, 0},
      {1000, 999, 99},  // rounded down: 100 only at the end
      {1000, 1000, 100},
      {1000, 1500, 100},  // done past total stays at 100
      {3000000, 1000001, 33},
      // Past 4 GiB: a 32-bit count would wrap, run to 100 early and start again.
      {5 * kGiB, 4 * kGiB, 80},
      {5 * kGiB, 4 * kGiB + kGiB / 2, 90},
      {(1ull << 32) + 1000, 500, 0},
      {UINT64_MAX, UINT64_MAX / 2, 50},
      {UINT64_MAX, UINT64_MAX - 1, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.total, c.done), c.percent) << c.total << " " << c.done;
  }
}

TEST(ProgressPercent, NeverFallsBackWhileAFiveGigabyteRunAdvances) {
  unsigned last = 0;
  for (uint64_t done = 0; done <= 5 * kGiB; done += 64 * 1024 * 1024) {
    unsigned now = ProgressPercent(5 * kGiB, done);
    EXPECT_GE(now, last) << done;
    last = now;
  }
  EXPECT_EQ(last, 100u);
}

}  // namespace
