// The module's window code that can be checked without windows: the progress percentage and the
// dialog scale entry.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH)

#include <cstring>
#include <string>

#include "sfx/win32/DialogHook.h"
#include "sfx/win32/IntroText.h"
#include "sfx/win32/Win32Application.h"

namespace {

TEST(SfxProgress, PercentOfTheLow32Bits) {
  struct Case {
    uint64_t total, done;
    unsigned percent;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 500, 0},                           // nothing to do stays at 0
      {1000, 0, 0},
      {1000, 999, 99},                       // rounded down
      {1000, 1000, 100},
      {1000, 1500, 100},                     // done past total shows 100
      {4000000000u, 2000000000u, 50},        // above a million both shift by 8
      {3000000, 1000001, 33},
      {0x100000000ull + 1000, 500, 50},      // only the low 32 bits of the total count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.total, c.done), c.percent) << c.total << " " << c.done;
  }
}

TEST(SfxDialogScale, EntryWithAStarScales) {
  struct Case {
    const char* entry;
    int x, y;
  };
  const Case cases[] = {
      {"120*110", 120, 110}, {"", 100, 100}, {"150", 100, 100}, {"90*", 90, 0}, {"*80", 0, 80},
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    ReadDialogScale(c.entry, &x, &y);
    EXPECT_EQ(x, c.x) << c.entry;
    EXPECT_EQ(y, c.y) << c.entry;
  }
}

}  // namespace

#endif
