// Strings, character sets, memory and CRC-32.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Memory.h"
#include "platform/Strings.h"

namespace {

// The buffer is filled with 0x5A5A first, so a missing zero unit would show up as extra units in
// the result. The capacity counts units including the zero and must not exceed kNameSize, the size
// of the buffer.
std::u16string DecodeUtf8(const char* bytes, size_t capacity = kNameSize) {
  wchar16 out[kNameSize];
  std::fill(out, out + kNameSize, wchar16(0x5A5A));
  Utf8ToWide(bytes, out, capacity);
  return std::u16string(out);
}

TEST(PlatformStrings, Utf8ToWideDecodes) {
  EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC"), std::u16string(1, char16_t(0x20AC)));
  // Beyond U+FFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, whose upper ten
  // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9"), (std::u16string{u'a', char16_t(0xE9)}));
  EXPECT_EQ(DecodeUtf8(""), u"");
}

// What was decoded before the bad byte is kept and everything after it is dropped, even plain
// letters such as "cd".
TEST(PlatformStrings, Utf8ToWideStopsAtBadBytes) {
  struct Row {
    const char* bytes;
    std::u16string expected;
  };
  // Some literals are split because a hex escape takes in all hex digits that follow: "\x80cd"
  // would be a single escape.
  const Row rows[] = {
      {"ab\x80" "cd", u"ab"},         // lone continuation byte
      {"ab\xC3", u"ab"},              // continuation missing at the terminator
      {"ab\xE2\x82x", u"ab"},         // continuation missing in the middle
      {"ab\xF8\x80\x80\x80\x80", u"ab"},
      {"ab\xF4\x90\x80\x80" "c", u"ab"},  // beyond U+10FFFF
  };
  for (const Row& r : rows) EXPECT_EQ(DecodeUtf8(r.bytes), r.expected);
}

TEST(PlatformStrings, Utf8ToWideRespectsCapacity) {
  // The zero unit counts against the capacity, so 3 leaves room for two letters. With capacity 1,
  // below, the zero alone is stored.
  EXPECT_EQ(DecodeUtf8("abcd", 3), u"ab");
  // Two units of room for "a" plus a supplementary character: the pair is dropped whole.
  EXPECT_EQ(DecodeUtf8("a\xF0\x9F\x98\x80", 3), u"a");
  EXPECT_EQ(DecodeUtf8("a\xF0\x9F\x98\x80", 4).size(), 3u);
  wchar16 one[1] = {0x5A5A};
  Utf8ToWide("abc", one, 1);
  EXPECT_EQ(one[0], 0);
}

TEST(PlatformStrings, BytePairsStopAfterTheZeroUnit) {
  const wchar16 text[] = {0x0041, 0x20AC, 0, 0x0042};
  uint8_t bytes[8];
  std::memset(bytes, 0xEE, sizeof bytes);
  WideToBytes(text, bytes, 4);
  // Each unit is stored low byte first, so 0x20AC becomes AC 20. The zero unit is written too, but
  // 0x0042 behind it is not, and the last two bytes keep their 0xEE fill.
  const uint8_t expected[] = {0x41, 0x00, 0xAC, 0x20, 0x00, 0x00, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);

  wchar16 back[4] = {9, 9, 9, 9};
  BytesToWide(bytes, back, 4);
  EXPECT_EQ(back[0], 0x41);
  EXPECT_EQ(back[1], 0x20AC);
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(back[3], 9) << "nothing stored after the zero unit";

  wchar16 limited[2] = {9, 9};
  // The limit is reached before a zero unit, and none is added: the caller must not take the
  // result for a terminated string.
  BytesToWide(bytes, limited, 1);
  EXPECT_EQ(limited[0], 0x41);
  EXPECT_EQ(limited[1], 9);
}

// The result tells equal from different and gives no order, so these helpers cannot be used for
// sorting; CompareNoCase returns a sign for that.
TEST(PlatformStrings, EqualityHelpersReturnMinusOneBothWays) {
  EXPECT_EQ(StrEqual("a", "b"), -1);
  EXPECT_EQ(StrEqual("b", "a"), -1);
  EXPECT_EQ(StrEqual("ab", "a"), -1);
  EXPECT_EQ(StrEqual("abc", "abc"), 0);
  EXPECT_EQ(StrEqualN("abX", "abY", 2), 0);
  EXPECT_EQ(StrEqualN("abY", "abX", 3), -1);
  // The comparison ends at the terminator, even when n is larger than both strings.
  EXPECT_EQ(StrEqualN("ab", "ab", 10), 0);
  EXPECT_EQ(StrEqualW(u"x", u"y"), -1);
  EXPECT_EQ(StrEqualW(u"y", u"x"), -1);
  EXPECT_EQ(MemEqual("\x01", "\x02", 1), -1);
  EXPECT_EQ(MemEqual("\x02", "\x01", 1), -1);
  EXPECT_EQ(MemEqual("same", "same", 4), 0);
}

TEST(PlatformStrings, BoundedCopiesNeitherPadNorTerminate) {
  char dst[8];
  std::memset(dst, 'z', sizeof dst);
  StrCopyN(dst, "abcdef", 3);
  EXPECT_EQ(std::string(dst, 8), "abczzzzz");
  std::memset(dst, 'z', sizeof dst);
  // A source shorter than n is copied with its terminator, 3 bytes here, and the rest stays as it
  // was, where strncpy would fill it with zeros.
  StrCopyN(dst, "ab", 6);
  EXPECT_EQ(std::string(dst, 8), std::string("ab\0zzzzz", 8));

  wchar16 wide[3] = {7, 7, 7};
  // A count of 0 still stores one unit, so a caller with no room left has to check for that before
  // the call.
  StrCopyNW(wide, u"xy", 0);
  EXPECT_EQ(wide[0], u'x') << "the 16-bit bounded copy copies at least one unit";
  EXPECT_EQ(wide[1], 7);
}

// The standard strchr returns the terminator's address when asked for 0. These return null, so a
// hit is a real character of the text.
TEST(PlatformStrings, SearchesNeverFindTheTerminator) {
  const char* text = "a.b.c";
  EXPECT_EQ(StrFind(text, 0), nullptr);
  EXPECT_EQ(StrFindLast(text, 0), nullptr);
  EXPECT_EQ(StrFind(text, '.'), text + 1);
  EXPECT_EQ(StrFindLast(text, '.'), text + 3);
  // The position in the text decides, not the order of the set: 'b' at 2 comes before 'c' at 4.
  EXPECT_EQ(StrFindAny(text, "cb"), text + 2);
  EXPECT_EQ(StrFindAny(text, "xyz"), nullptr);
  const wchar16* wide = u"a.b";
  EXPECT_EQ(StrFindW(wide, 0), nullptr);
  EXPECT_EQ(StrFindLastW(wide, u'.'), wide + 1);
  EXPECT_EQ(StrFindAnyW(wide, u"b"), wide + 2);
  EXPECT_EQ(FindCharMb(text, 0), nullptr);
  EXPECT_EQ(FindLastCharMb(text, '.'), text + 3);
}

TEST(PlatformStrings, MoveHandlesOverlapBothWays) {
  char up[] = "abcdef";
  // The target lies above the source, so a plain copy from the front would overwrite bytes not yet
  // read and repeat the 'a'. The second move goes down, where copying from the back would do the
  // harm.
  MemMove(up + 1, up, 4);
  EXPECT_STREQ(up, "aabcdf");
  char down[] = "abcdef";
  MemMove(down, down + 2, 4);
  EXPECT_STREQ(down, "cdefef");
}

TEST(PlatformStrings, AppendLengthAndWipe) {
  char text[16] = "ab";
  StrAppend(text, "cd");
  EXPECT_STREQ(text, "abcd");
  EXPECT_EQ(StrLen(text), 4u);
  wchar16 wide[8] = u"x";
  StrAppendW(wide, u"yz");
  EXPECT_EQ(std::u16string(wide), u"xyz");
  EXPECT_EQ(StrLenW(wide), 3u);
  char secret[6] = "pass!";
  SecureWipe(secret, sizeof secret);
  for (char c : secret) EXPECT_EQ(c, 0);
  // Three of the four letters are replaced; the 'd' and the terminator after it stay, so the text
  // can still be read as a string.
  MemFill(text, 'q', 3);
  EXPECT_STREQ(text, "qqqd");
}

// Digits are read from the very first character up to the first other one; neither a blank nor a
// sign is skipped. The result 0 can therefore mean the number zero or no number at all.
TEST(PlatformStrings, ReadDecimal) {
  EXPECT_EQ(ReadDecimal("12x"), 12u);
  EXPECT_EQ(ReadDecimal("x12"), 0u);
  EXPECT_EQ(ReadDecimal(""), 0u);
  EXPECT_EQ(ReadDecimal("-5"), 0u);
  EXPECT_EQ(ReadDecimal("4294967295"), 4294967295u);
  EXPECT_EQ(ReadDecimalW(u"34;"), 34u);
  EXPECT_EQ(ReadDecimalW(u" 1"), 0u);
}

TEST(PlatformStrings, PlainAscii) {
  EXPECT_TRUE(IsPlainAscii(""));
  // The plain range runs from the space up to and including 0x7F; control characters such as the
  // tab or 0x1F fall outside it.
  EXPECT_TRUE(IsPlainAscii("Name 1.txt~\x7F"));
  EXPECT_FALSE(IsPlainAscii("a\tb"));
  EXPECT_FALSE(IsPlainAscii("caf\xC3\xA9"));
  EXPECT_FALSE(IsPlainAscii("\x80"));
  EXPECT_TRUE(IsPlainAsciiW(u"abc"));
  EXPECT_FALSE(IsPlainAsciiW(u"\u00e9"));
  EXPECT_FALSE(IsPlainAsciiW(u"\x1f"));
  // A null becomes an empty string that can be read, while a given pointer comes back itself and
  // not as a copy.
  EXPECT_EQ(WideOrEmpty(nullptr)[0], 0);
  const wchar16* given = u"w";
  EXPECT_EQ(WideOrEmpty(given), given);
}

TEST(PlatformStrings, FormatIsBoundedByCapacity) {
  char out[8];
  EXPECT_EQ(Format(out, sizeof out, "%s-%d", "ab", 42), 5);
  EXPECT_STREQ(out, "ab-42");
  // The return value is the length actually stored, without the terminator, unlike snprintf, which
  // would return 11 here.
  EXPECT_EQ(Format(out, 5, "%s", "hello world"), 4);
  EXPECT_STREQ(out, "hell");
  char big[4096];
  std::string many(3000, 'x');
  EXPECT_EQ(Format(big, sizeof big, "%s%u", many.c_str(), 7u), 3001);
  char untouched[2] = {'q', 'q'};
  // With no capacity there is no room even for a terminator, so the buffer must stay untouched.
  EXPECT_EQ(Format(untouched, 0, "%s", "x"), 0);
  EXPECT_EQ(untouched[0], 'q');
  // A text cut short ends after a whole character, never inside one.
  EXPECT_EQ(Format(out, 6, "%s", "ab\xE2\x82\xAC" "cd"), 5);
  EXPECT_STREQ(out, "ab\xE2\x82\xAC");
  // Capacity 5 leaves 4 bytes for text: "ab" and two of the three bytes of the euro sign. The
  // broken character is dropped and the length becomes 2, while capacity 6 above holds it whole.
  EXPECT_EQ(Format(out, 5, "%s", "ab\xE2\x82\xAC" "cd"), 2);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(Format(out, 4, "%s", "\xF0\x9F\x98\x80"), 0);
  EXPECT_STREQ(out, "");
}

// The programs' text is UTF-8 on every system: what the system holds in UTF-16 comes and goes
// whole, however far it is from ASCII, and scans step over whole characters.
TEST(PlatformStrings, TextIsUtf8OnEverySystem) {
  const std::u16string text = u"\u041F\u0440\u0438 \u65E5\u672C \U0001F600 \u20AC\\x";
  char narrow[64];
  ASSERT_TRUE(ToNarrow(text.c_str(), narrow, sizeof narrow));
  EXPECT_STREQ(narrow, "\xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x82\xAC\\x");
  wchar16 back[64];
  ASSERT_TRUE(ToWide(narrow, back, 64));
  EXPECT_EQ(std::u16string(back), text);
  EXPECT_EQ(NextChar(narrow) - narrow, 2);
  // Offset 14 is the emoji: three Cyrillic letters of 2 bytes, a space, two Japanese characters of
  // 3 bytes and another space come before it.
  EXPECT_EQ(NextChar(narrow + 14) - (narrow + 14), 4);
  EXPECT_EQ(FindCharMb(narrow, '\\'), narrow + StrLen(narrow) - 2);
}

TEST(PlatformStrings, CompareNoCase) {
  EXPECT_EQ(CompareNoCase("EXE", "exe"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_NE(CompareNoCaseN("abcX", "ABCy", 4), 0);
  EXPECT_EQ(CompareNoCaseN("ab", "AB", 100), 0) << "n beyond the terminator reads no further";
  // Here the terminator of the shorter text meets a 'C', so the texts differ although n is not
  // used up.
  EXPECT_NE(CompareNoCaseN("ab", "ABC", 100), 0);
  // Latin letters beyond ASCII fold too (U+00E9 / U+00C9 in the ANSI code page).
  char lower[8], upper[8];
  ASSERT_TRUE(ToNarrow(u"caf\u00e9", lower, sizeof lower));
  ASSERT_TRUE(ToNarrow(u"CAF\u00c9", upper, sizeof upper));
  EXPECT_EQ(CompareNoCase(lower, upper), 0);
}

TEST(PlatformStrings, AnsiRoundTrip) {
  const std::u16string text = u"Gr\u00fc\u00dfe \u00e9t\u00e9";
  char narrow[64];
  ASSERT_TRUE(ToNarrow(text.c_str(), narrow, sizeof narrow));
  wchar16 back[64];
  ASSERT_TRUE(ToWide(narrow, back, 64));
  EXPECT_EQ(std::u16string(back), text);
  char tiny[4];
  // A result that does not fit is reported as false. "abcdef" below would need 7 units with its
  // zero and finds 3.
  EXPECT_FALSE(ToNarrow(text.c_str(), tiny, sizeof tiny));
  wchar16 tinyWide[3];
  EXPECT_FALSE(ToWide("abcdef", tinyWide, 3));
}

TEST(PlatformStrings, OemConversionsGoThroughTheOemCodePage) {
  // 0x81 is u-umlaut and 0x9A is its capital in the OEM code page (437).
  char ansi[kNameSize];
  OemToAnsi("x\x81y", ansi);
  wchar16 wide[16];
  ASSERT_TRUE(ToWide(ansi, wide, 16));
  EXPECT_EQ(std::u16string(wide), u"x\u00fcy");

  char oem[kNameSize];
  AnsiToOem(ansi, oem);
  EXPECT_STREQ(oem, "x\x81y");

  // Source and target are the same buffer, and each of the two OEM bytes grows to two bytes of
  // UTF-8, so the output must not run over input that is still to be read.
  char inPlace[kNameSize] = "\x81\x9A";
  OemToAnsi(inPlace, inPlace);
  ASSERT_TRUE(ToWide(inPlace, wide, 16));
  EXPECT_EQ(std::u16string(wide), u"\u00fc\u00dc");
  EXPECT_STREQ(OemToAnsiShared("plain"), "plain");

  EXPECT_EQ(UpperOem('a'), 'A');
  EXPECT_EQ(UpperOem('1'), '1');
  EXPECT_EQ(UpperOem(0x81), 0x9A);
}

#ifndef _WIN32
TEST(PlatformStrings, PosixOemHasNoEuroSign) {
  char oem[kNameSize];
  // The three bytes of the euro sign are one character, so a single question mark replaces them.
  AnsiToOem("\xE2\x82\xAC", oem);
  EXPECT_STREQ(oem, "?");
  EXPECT_EQ(NtVersion(), 10u);
}
#endif

TEST(PlatformStrings, OemToAnsiKeepsWholeCharactersWhenItGrows) {
  // 1023 OEM bytes that each need three bytes in UTF-8.
  std::string longOem(kNameSize - 1, '\xB0');
  char ansi[kNameSize];
  OemToAnsi(longOem.c_str(), ansi);
  size_t length = StrLen(ansi);
  EXPECT_LT(length, size_t(kNameSize));
  wchar16 wide[kNameSize];
  EXPECT_TRUE(ToWide(ansi, wide, kNameSize));
  EXPECT_EQ(StrLenW(wide), size_t(kNameSize - 1) / 3);
  for (size_t i = 0; wide[i] != 0; ++i) ASSERT_EQ(wide[i], 0x2591);
}

TEST(PlatformMemory, StringListKeepsTwins) {
  StringList list;
  list.Add("first", u"Erste");
  // An entry added without a wide text returns an empty one from Next, not null, so it can be read
  // without a check.
  list.Add("second");
  list.Add("third", u"");
  EXPECT_EQ(list.Count(), 3u);
  const char* text;
  const wchar16* wide;
  ASSERT_TRUE(list.Next(&text, &wide));
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(std::u16string(wide), u"Erste");
  ASSERT_TRUE(list.Next(&text, &wide));
  EXPECT_STREQ(text, "second");
  EXPECT_EQ(wide[0], 0);
  // The wide pointer may be null when the caller does not want that text; the list still moves on
  // by one entry.
  ASSERT_TRUE(list.Next(&text, nullptr));
  EXPECT_FALSE(list.Next(&text, &wide));
  list.Rewind();
  ASSERT_TRUE(list.Next(&text));
  EXPECT_STREQ(text, "first");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_FALSE(list.Next(&text));
}

TEST(PlatformMemory, AllocReallocKeepContents) {
  char* block = static_cast<char*>(Alloc(0));
  ASSERT_NE(block, nullptr) << "a zero-byte request is not an out-of-memory result";
  block = static_cast<char*>(Realloc(block, 4));
  // Four bytes include the terminator, which the string comparison after the large Realloc relies
  // on. The block may move when it grows, so the returned pointer replaces the old one.
  std::memcpy(block, "abc", 4);
  block = static_cast<char*>(Realloc(block, 1 << 20));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  Free(block);
  Free(nullptr);

  DynArray<int> values;
  // A thousand pushes go through the growth of the array; the last value is 999 * 3 = 2997.
  // Shrinking to 10 must keep the first ten, so index 9 still holds 27.
  for (int i = 0; i < 1000; ++i) values.Push(i * 3);
  ASSERT_EQ(values.Size(), 1000u);
  EXPECT_EQ(values[999], 2997);
  values.Resize(10);
  EXPECT_EQ(values[9], 27);
}

}  // namespace
