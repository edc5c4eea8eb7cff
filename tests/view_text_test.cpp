// The comment text conversions: detection, plain text to HTML, the plain rendering for the pane
// that stands in for the browser, and the page handed to the browser. Every case also runs on an
// exact-size copy without a terminator, so that a read past the text shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/Memory.h"
#include "view/text/HtmlToPlain.h"
#include "view/text/LinkPolicy.h"
#include "view/text/LooksLikeHtml.h"
#include "view/text/PageDocument.h"
#include "view/text/PlainRendering.h"
#include "view/text/PlainToHtml.h"

namespace {

using Conversion = char* (*)(const char*, size_t);

// Takes ownership of a conversion's result: copies it up to its zero byte and releases it with
// Free, the counterpart of the allocator the conversions use. A null result fails the test, but
// still yields a printable string so that the caller can go on.
std::string TakeText(char* converted) {
  EXPECT_NE(converted, nullptr);
  if (converted == nullptr) return "<null>";
  std::string result(converted);
  Free(converted);
  return result;
}

// The text in a buffer of exactly its size, with no zero byte after it.
std::unique_ptr<char[]> ExactCopy(const std::string& text) {
  // An empty text gets one byte that is never set; in every other case the buffer ends exactly
  // where the text does.
  std::unique_ptr<char[]> copy(new char[text.size() + (text.empty() ? 1 : 0)]);
  std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

// Runs a conversion on the terminated text and on an unterminated exact copy; both must agree.
std::string Convert(Conversion convert, const std::string& text) {
  std::string terminated = TakeText(convert(text.c_str(), text.size()));
  // The temporary copy lives until the end of the full expression, so the buffer is still there
  // while the conversion reads it.
  std::string bounded = TakeText(convert(ExactCopy(text).get(), text.size()));
  EXPECT_EQ(terminated, bounded) << "the terminator changed the result";
  return terminated;
}

// One row of a conversion table. The name labels failures and, in the parameterised suites,
// becomes part of the test's name.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

// Lets the test framework print a row by its name instead of dumping the bytes of the object.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The closing tag needs its slash directly after the angle bracket, may have an empty name, and
// must end within 19 bytes. With 17 letters the end bracket is at offset 2 + 17 = 19 and counts;
// with 18 it is at offset 20 and does not.
TEST(LooksLikeHtml, NeedsAClosingTagWithinReach) {
  struct Detection {
    std::string text;
    bool html;
  } cases[] = {
      {"a</b>c", true},
      {"<b>bold only", false},
      {"</>", true},
      {"</" + std::string(17, 'x') + ">", true},   // '>' 19 bytes after the '<'
      {"</" + std::string(18, 'x') + ">", false},  // 20 bytes: too far
      {"</b", false},
      {"< /b>", false},
      {"plain text", false},
      {"", false},
  };
  for (const Detection& c : cases) {
    EXPECT_EQ(LooksLikeHtml(c.text.c_str(), c.text.size()), c.html) << c.text;
    EXPECT_EQ(LooksLikeHtml(ExactCopy(c.text).get(), c.text.size()), c.html) << c.text;
  }
}

TEST(LooksLikeHtml, StopsAtTheLengthAndAtAZeroByte) {
  const char text[] = "x</b>";
  // The text has five characters and the end bracket is the fifth, so a length of 4 stops just
  // short of it.
  EXPECT_FALSE(LooksLikeHtml(text, 4));  // the '>' lies beyond the length
  const char cut[] = "x\0</b>";
  // The length passed is 6 and covers the whole tag, so only the zero byte at index 1 can be what
  // ends the search.
  EXPECT_FALSE(LooksLikeHtml(cut, sizeof(cut) - 1));
}

class PlainToHtmlCases : public testing::TestWithParam<Case> {};

TEST_P(PlainToHtmlCases, Converts) {
  // Every result starts with the style prefix, even that of an empty text, so the table lists only
  // what follows it.
  EXPECT_EQ(Convert(PlainToHtml, GetParam().text), kPlainTextStyle + GetParam().expected);
}

// The first blank of a run stays and each further one becomes an entity, so three blanks give one
// blank and two entities. A single CR LF is kept, while a run of them becomes one break tag fewer
// than its length: three give two. Bare line feeds and an incomplete second pair are copied
// unchanged, and so are markup characters.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainToHtmlCases,
    testing::Values(
        Case{"two spaces", "a  b", "a &nbsp;b"},
        Case{"three spaces", "a   b", "a &nbsp;&nbsp;b"},
        Case{"leading space", " a", " a"},
        Case{"single line break kept", "a\r\nb", "a\r\nb"},
        Case{"blank line", "a\r\n\r\nb", "a<br>b"},
        Case{"three line breaks", "a\r\n\r\n\r\nb", "a<br><br>b"},
        Case{"trailing blank line", "a\r\n\r\n", "a<br>"},
        Case{"bare line feeds kept", "a\n\nb", "a\n\nb"},
        Case{"half a blank line", "a\r\n\rb", "a\r\n\rb"},
        Case{"markup characters copied", "x<y & \"z\">", "x<y & \"z\">"},
        Case{"eight-bit characters", "caf\xE9  \xFC", "caf\xE9 &nbsp;\xFC"},
        Case{"empty", "", ""}),
    [](const testing::TestParamInfo<Case>& info) {
      // Test names may hold only letters, digits and underscores, so "two spaces" becomes
      // "two_spaces". The cast is needed because isalnum is undefined for negative character
      // values.
      std::string name = info.param.name;
      for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Blanks grow the most: the first stays one byte and each other becomes a six-byte entity. For
// 4096 blanks that is 1 + 6 * 4095 = 24571 bytes after the style prefix, whose terminator the "-
// 1" leaves out.
TEST(PlainToHtml, WorstCaseFitsSixBytesPerByte) {
  for (size_t n : {1u, 2u, 4096u}) {
    std::string spaces(n, ' ');
    std::string html = Convert(PlainToHtml, spaces);
    EXPECT_EQ(html.size(), sizeof(kPlainTextStyle) - 1 + 1 + 6 * (n - 1)) << n;
  }
  // A long text without a single break or double blank must come through at its full length,
  // unchanged.
  std::string longLine(100000, 'x');
  EXPECT_EQ(Convert(PlainToHtml, longLine), kPlainTextStyle + longLine);
}

class HtmlToPlainCases : public testing::TestWithParam<Case> {};

TEST_P(HtmlToPlainCases, Renders) {
  EXPECT_EQ(Convert(HtmlToPlain, GetParam().text), GetParam().expected);
}

// Many inputs carry a closing tag because the result depends on it: with one, entities are dropped
// and line breaks become blanks; without one, both are kept. An entity needs its semicolon nearby,
// and 21 bytes after the ampersand is too far. Each list level below the first indents by two
// blanks up to eight, so seven nested lists indent no deeper than five. Surplus list ends do not
// push the level below zero. An unclosed style, script or comment swallows the rest of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, HtmlToPlainCases,
    testing::Values(
        Case{"entity dropped", "a&amp;b</b>", "ab"},
        Case{"numeric entity dropped", "a&#160;b</b>", "ab"},
        Case{"ampersand without semicolon", "Tom & Jerry</b>", "Tom & Jerry"},
        Case{"semicolon too far", "a&bcdefghijklmnopqrstu;b</b>", "a&bcdefghijklmnopqrstu;b"},
        Case{"entity at the end", "x</b>&amp", "x&amp"},
        Case{"line break tag", "a<br>b</b>", "a\r\nb"},
        Case{"line break tag forms", "a<BR/>b<br class=x>c</b>", "a\r\nb\r\nc"},
        Case{"not a line break", "a<bread>b</b>", "ab"},
        Case{"paragraph end", "a</p>b", "a\r\n\r\nb"},
        Case{"paragraph end upper case", "a</P >b", "a\r\n\r\nb"},
        Case{"line breaks are spaces", "a\r\nb\nc</b>", "a b c"},
        Case{"spaces collapse", "a  \r\n  b</i>", "a b"},
        Case{"leading space kept once", "  a</i>", " a"},
        Case{"tag split across lines", "<b\r\nclass=\"x\"\r\n>bold</b>", "bold"},
        Case{"style dropped", "<style>p{color:red}</style>x</b>", "x"},
        Case{"style with attributes", "<STYLE type=\"text/css\">p{}</Style >x</b>", "x"},
        Case{"script dropped", "<script>if(a<b&&c>d)go();</script>y</b>", "y"},
        Case{"comment dropped", "<!-- a > b -->c</b>", "c"},
        Case{"nested lists",
             "<ul><li>one<ul><li>two<ol><li>three</ol></li></ul></li><li>four</li></ul>",
             "- one\r\n  - two\r\n    - three\r\n- four"},
        Case{"list depth is bounded",
             "<ul><ul><ul><ul><ul><ul><ul><li>deep</ul></ul></ul></ul></ul></ul></ul>",
             "        - deep"},
        Case{"unmatched list end", "</ul></ul><li>x</li>", "- x"},
        Case{"plain text keeps line breaks", "a\r\nb  c", "a\r\nb c"},
        Case{"plain text keeps entities", "a&amp;b", "a&amp;b"},
        Case{"open tag at the end", "a<b", "a"},
        Case{"angle bracket as text", "a < b<</b>", "a < b<"},
        Case{"unclosed style", "a<style>p{}</b>", "a"},
        Case{"unclosed script", "a<script>x</b>", "a"},
        Case{"unclosed comment", "a<!-- x</b>", "a"},
        Case{"paragraph end cut off", "a</p", "a\r\n\r\n"},
        Case{"lone angle bracket", "</b>>", ">"},
        Case{"empty", "", ""}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// HTML loses its markup; a plain text keeps its lines, blank lines and blanks as written.
TEST(PlainRendering, HtmlLosesItsMarkupPlainTextKeepsItsLines) {
  // Only a text with a closing tag is rendered as HTML, so the double blank survives in the plain
  // row but collapses in the last one. In plain text a lone CR or LF becomes CR LF, which gives
  // the mixed row three uniform line ends.
  const Case cases[] = {
      {"plain", "a  b\r\n\r\nc", "a  b\r\n\r\nc"},
      {"plain single line break", "a\r\nb", "a\r\nb"},
      {"numbered license items", "Terms:\r\n1. Use it.\r\n2. Share it.\r\n   (a) with its notice\r\n",
       "Terms:\r\n1. Use it.\r\n2. Share it.\r\n   (a) with its notice\r\n"},
      {"line ends of other systems", "a\nb\rc\r", "a\r\nb\r\nc\r\n"},
      {"plain markup characters", "1 < 2 & 3 > 0", "1 < 2 & 3 > 0"},
      {"html", "<p>x</p>y", "x\r\n\r\ny"},
      {"html joins its lines", "<b>a</b>\r\nb  c", "a b c"},
  };
  // Streams the row itself, which prints its name.
  for (const Case& c : cases) EXPECT_EQ(Convert(RenderForPlainPane, c.text), c.expected) << c;
}

TEST(ComposePage, WrapsTheTextUnlessItOpensItsOwnPage) {
  // The expected head of a page that declares its charset; it takes the place of the text's own
  // opening html tag when there is one.
  const std::string head =
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
  // A text that opens its own page, in either letter case and after leading blanks, gets no
  // closing html tag appended. Opening a page does not make it HTML: the row without any closing
  // tag is still converted as plain text, so it gets the style prefix and its blank line becomes a
  // break tag.
  struct PageCase {
    const char* name;
    std::string text;
    bool utf8;
    std::string page;
  } cases[] = {
      {"plain", "a  b", true, kPlainTextStyle + head + "a &nbsp;b</html>"},
      {"html", "<b>x</b>", true, head + "<b>x</b></html>"},
      {"own page", "  <HTML><body>x</body></html>", true, head + "<body>x</body></html>"},
      {"own page, plain", " <html>a\r\n\r\nb", true, kPlainTextStyle + head + "a<br>b"},
      {"no charset", "<b>x</b>", false, "<html><b>x</b></html>"},
      {"empty", "", false, std::string(kPlainTextStyle) + "<html></html>"},
  };
  for (const PageCase& c : cases) {
    // Runs each row on the terminated string and on the exact copy, like Convert does for the
    // simple conversions.
    for (bool exact : {false, true}) {
      std::unique_ptr<char[]> copy = ExactCopy(c.text);
      PageDocument page;
      ASSERT_TRUE(ComposePage(exact ? copy.get() : c.text.c_str(), c.text.size(), c.utf8, &page));
      // Built from the reported length, so the comparison checks that length as well as the bytes.
      EXPECT_EQ(std::string(page.bytes, page.length), c.page) << c.name;
      if (c.utf8) {
        // Has to stop the test on failure, because the next check reads the page at this offset.
        ASSERT_LT(page.charsetAt, page.length) << c.name;
        EXPECT_EQ(std::string(page.bytes + page.charsetAt, 5), "utf-8") << c.name;
      } else {
        EXPECT_EQ(page.charsetAt, kNoCharset) << c.name;
      }
      // The composed page belongs to the caller, who releases it with Free.
      Free(page.bytes);
    }
  }
}

// Schemes match in either letter case. The blank page may carry a fragment but no further letters.
// A web address needs something after its slashes, and a quote, blank or tab in it gets it
// refused.
TEST(DecideNavigation, OnlyTheBlankPageStaysAndOnlyWebAndMailLinksLeave) {
  struct Navigation {
    std::u16string url;
    LinkAction action;
  } cases[] = {
      {u"about:blank", LinkAction::Stay},
      {u"ABOUT:BLANK#top", LinkAction::Stay},
      {u"about:blankx", LinkAction::Refuse},
      {u"http://example.invalid/", LinkAction::OpenOutside},
      {u"HTTPS://example.invalid/a?b=c", LinkAction::OpenOutside},
      {u"mailto:someone@example.invalid", LinkAction::OpenOutside},
      {u"http://", LinkAction::Refuse},
      {u"http://x\" -y", LinkAction::Refuse},
      {u"http://x y", LinkAction::Refuse},
      {u"http://x\ty", LinkAction::Refuse},
      {u"file:///c:/windows/system32/calc.exe", LinkAction::Refuse},
      {u"c:\\setup.exe", LinkAction::Refuse},
      {u"javascript:alert(1)", LinkAction::Refuse},
      {u"res://ieframe.dll/", LinkAction::Refuse},
      {u"about:home", LinkAction::Refuse},
      {u"", LinkAction::Refuse},
  };
  for (const Navigation& c : cases) {
    // The limit includes the terminator, so even the empty address is passed with a limit of 1 and
    // the zero byte has to end the scan.
    EXPECT_EQ(DecideNavigation(c.url.c_str(), c.url.size() + 1), c.action)
        << std::string(c.url.begin(), c.url.end());
  }
  EXPECT_EQ(DecideNavigation(nullptr, 10), LinkAction::Refuse);
  // The limit cuts the address: "about:blank" within it stays, whatever follows.
  const char16_t cut[] = u"about:blankjunk";
  // "about:blank" has 11 characters, so the limit cuts right before the "j"; read any further, the
  // address would be refused like "about:blankx".
  EXPECT_EQ(DecideNavigation(cut, 11), LinkAction::Stay);
}

}  // namespace
