// The module's window code that can be checked without windows: the dialog scale entry.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH)

#include <cstring>
#include <string>

#include "sfx/win32/DialogHook.h"
#include "sfx/win32/IntroText.h"
#include "sfx/win32/Win32Application.h"

namespace {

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
