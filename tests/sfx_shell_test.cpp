// The module's window code that can be checked without windows: the progress percentage, the
// dialog scale entry, and the plain-text form of the intro text.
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

TEST(SfxIntroText, MarkupBecomesPlainLines) {
  struct Case {
    const char* html;
    const char* plain;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"<b>Kolbix</b> demo", "Kolbix demo"},
      {"one<br>two", "one\r\ntwo"},
      {"a\n  b\r\n\tc", "a b c"},  // source line breaks are blanks
      {"<ul><li>first</li><li>second</li></ul>", "- first\r\n- second"},
      {"<p>x</p><p>y</p>", "x\r\n\r\ny"},  // a paragraph ends with an empty line
      {"x<br><br><br><br>y", "x\r\n\r\ny"},  // at most one empty line
      {"&lt;tag&gt; &amp; &quot;q&quot;", "<tag> & \"q\""},
      {"5 &euro;", "5 &euro;"},                // unknown entities stay
      {"<a href=\"x\">link</a>", "link"},
      {"broken <tag", "broken"},
  };
  for (const Case& c : cases) {
    char out[256];
    HtmlToPlainText(c.html, out, sizeof out);
    EXPECT_EQ(std::string(out), c.plain) << c.html;
  }
}

TEST(SfxIntroText, CutToTheBuffer) {
  char out[8];
  std::memset(out, 'X', sizeof out);
  HtmlToPlainText("<b>abcdefghijklmnop</b>", out, 6);
  EXPECT_EQ(std::string(out), "abcde");
  EXPECT_EQ(out[6], 'X');
}

}  // namespace

#endif
