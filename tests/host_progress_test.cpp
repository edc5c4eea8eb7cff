// The progress percentage of the module's bar and the console, over the whole 64-bit range, and
// the rhythm at which the module shows it.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/ProgressPercent.h"
#include "host/Rhythm.h"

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

// Due once an interval, timed from the last due call, also where the millisecond tick count wraps
// around after 49 days (a module started shortly before must not stop refreshing).
TEST(RefreshRhythm, IsDueOnceAnIntervalAcrossTheTickCountsWrap) {
  struct Step {
    uint32_t now;
    bool due;
  };
  const Step steps[] = {
      {UINT32_MAX - 50, true},  // the first call
      {UINT32_MAX - 50, false},
      {UINT32_MAX - 11, false},
      {UINT32_MAX - 10, true},  // 40 after the last due call
      {5, false},               // 16 after it, past the wrap
      {29, true},               // 40 after it
      {30, false},
      {500, true},  // a long pause: due at once, and timed from here
      {539, false},
      {540, true},
  };
  Rhythm rhythm(40);
  for (const Step& step : steps) EXPECT_EQ(rhythm.Due(step.now), step.due) << step.now;
  rhythm.Restart();
  EXPECT_TRUE(rhythm.Due(541));
}

}  // namespace
