// Taking paths apart, safe relative names and volume names, against the documented tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Paths.h"
#include "platform/Strings.h"
#include "support/PlatformSandbox.h"

namespace {

// One table row for functions that turn one text into another. Tests that need more columns
// declare their own Row.
struct Case {
  const char* input;
  const char* expected;
};

// A writable copy in a full-size name buffer, as the engine always passes.
struct NameBuffer {
  // The buffer is filled with non-zero bytes first, so a function that forgets its terminator
  // leaves visible rubbish behind the text instead of meeting a zero by luck. The text and its
  // terminator must fit into kNameSize, as the copy has no bound.
  explicit NameBuffer(const char* text) {
    std::memset(data, 0x5A, sizeof data);
    std::strcpy(data, text);
  }
  char data[kNameSize];
};

// The name begins after the last '\', '/' or drive colon. A path that ends in one of these has an
// empty name part.
TEST(PlatformPaths, NamePartTable) {
  const Case cases[] = {{"a\\b/c.txt", "c.txt"}, {"C:name", "name"}, {"C:", ""},
                        {"plain", "plain"},      {"dir\\", ""},       {"", ""}};
  for (const Case& c : cases) EXPECT_STREQ(NamePart(c.input), c.expected) << c.input;
  const char* drive = "C:";
  // The result points into the argument and is no copy; for "C:" it is the address of the
  // terminator.
  EXPECT_EQ(NamePart(drive), drive + 2);
}

TEST(PlatformPaths, NamePartWide) {
  std::u16string path = u"a\\b/c.txt";
  EXPECT_EQ(std::u16string(NamePartW(path.c_str())), u"c.txt");
  std::u16string drive = u"C:name";
  EXPECT_EQ(NamePartW(drive.c_str()), drive.c_str() + 2);
  std::u16string plain = u"x";
  EXPECT_EQ(NamePartW(plain.c_str()), plain.c_str());
}

TEST(PlatformPaths, CopyDirPartAndStripName) {
  // The folder part keeps its closing separator, so a name can be appended to it directly.
  const Case dirParts[] = {{"a\\b\\c.txt", "a\\b\\"}, {"c.txt", ""}};
  for (const Case& c : dirParts) {
    char out[kNameSize];
    CopyDirPart(c.input, out);
    EXPECT_STREQ(out, c.expected) << c.input;
  }
  // StripName drops the separator as well, except where it stands for the root: "C:\file" becomes
  // "C:\" because "C:" alone would mean the current folder of that drive.
  const Case strips[] = {{"a\\file", "a"},     {"C:\\d\\file", "C:\\d"}, {"C:\\file", "C:\\"},
                         {"C:file", "C:"},     {"\\file", "\\"},         {"file", ""}};
  for (const Case& c : strips) {
    NameBuffer path(c.input);
    StripName(path.data);
    EXPECT_STREQ(path.data, c.expected) << c.input;
  }
}

TEST(PlatformPaths, LastCharAndAppendSeparator) {
  const char* empty = "";
  // An empty string has no last character, so the address of its terminator is returned and
  // reading the result stays valid.
  EXPECT_EQ(LastChar(empty), empty);
  EXPECT_STREQ(LastChar("abc"), "c");

  // Only '\' counts as a separator that is already there: "a/" gets a second one. An empty path
  // becomes "\", which is the root and no longer a relative path, so callers must mind that case.
  const Case cases[] = {{"", "\\"}, {"a", "a\\"}, {"a\\", "a\\"}, {"a/", "a/\\"}};
  for (const Case& c : cases) {
    NameBuffer path(c.input);
    AppendSeparator(path.data);
    EXPECT_STREQ(path.data, c.expected) << c.input;
  }
}

TEST(PlatformPaths, ExtensionOnlyInTheNamePart) {
  // The dot belongs to a folder here. The result is null and not an empty string when the name
  // part has no dot.
  EXPECT_EQ(Extension("dir.d\\name"), nullptr);
  const char* trailing = "name.";
  // A closing dot counts as an empty extension, and the pointer is to the dot itself at index 4.
  EXPECT_EQ(Extension(trailing), trailing + 4);
  EXPECT_STREQ(Extension("a.b\\c.tar.gz"), ".gz");
  // The extension is given without its dot, compared without regard to case and matched as a
  // whole, so "zebx" does not pass for "zeb". A name without a dot has no extension even if it
  // reads "zeb".
  EXPECT_TRUE(HasExtension("dir\\ARCHIVE.ZEB", "zeb"));
  EXPECT_FALSE(HasExtension("archive.zebx", "zeb"));
  EXPECT_FALSE(HasExtension("zeb", "zeb"));
}

TEST(PlatformPaths, HasWildcardsPrefersTheWideName) {
  EXPECT_FALSE(HasWildcards("a*b", u"ab"));  // a non-empty wide name decides alone
  EXPECT_TRUE(HasWildcards("ab", u"a?b"));
  // An empty or null wide name leaves the decision to the 8-bit one; with both null there is
  // nothing to find.
  EXPECT_TRUE(HasWildcards("a*b", u""));
  EXPECT_TRUE(HasWildcards("a?b", nullptr));
  EXPECT_FALSE(HasWildcards("ab", nullptr));
  EXPECT_FALSE(HasWildcards(nullptr, nullptr));
}

// Shared by the 8-bit and 16-bit tests, so both versions keep the same rules. Each expected text
// is the tail of its input. A ".." is not resolved against the folder before it; everything up to
// the last one is dropped, so "a\..\..\b" gives "b". The dot of ".hidden" is part of a name and
// stays. "C:" and ".." leave nothing, so callers must expect an empty result.
const Case kSafeCases[] = {
    {"C:\\dir\\file", "dir\\file"},
    {"\\\\srv\\share\\dir\\file", "dir\\file"},
    {"\\\\srv", "srv"},
    {"..\\..\\file", "file"},
    {"dir\\..\\file", "file"},
    {"a\\..\\..\\b", "b"},
    {"C:..\\..\\x", "x"},
    {"...\\x", "x"},
    {"/x/y", "x/y"},
    {".hidden", ".hidden"},
    {"C:", ""},
    {"..", ""},
    {"dir\\file", "dir\\file"},
    // Mixed separators and repeated prefixes are peeled off as well.
    {"a/..\\b", "b"},
    {"C:\\D:\\e", "e"},
    {"\\\\srv\\share\\..\\..\\x", "x"},
    {".\\.\\x", "x"},
};

TEST(PlatformPaths, SafeRelativePathTable) {
  for (const Case& c : kSafeCases) {
    NameBuffer path(c.input);
    char out[kNameSize];
    char* start = SafeRelativePath(path.data, out);
    EXPECT_STREQ(out, c.expected) << c.input;
    EXPECT_STREQ(start, c.expected) << c.input;
    EXPECT_STREQ(path.data, c.input) << "input must stay unchanged with a separate destination";
  }
}

TEST(PlatformPaths, SafeRelativePathWideTable) {
  for (const Case& c : kSafeCases) {
    std::u16string wide = zebtest::Wide(c.input);
    wchar16 path[kNameSize];
    StrCopyW(path, wide.c_str());
    wchar16 out[kNameSize];
    SafeRelativePathW(path, out);
    EXPECT_EQ(std::u16string(out), zebtest::Wide(c.expected)) << c.input;
  }
}

// Source and destination may be the same buffer. The kept tail then moves towards the front over
// the text it came from, so the copy has to cope with overlap.
TEST(PlatformPaths, SafeRelativePathInPlaceAndWithoutDestination) {
  NameBuffer inPlace("C:\\..\\dir\\file");
  SafeRelativePath(inPlace.data, inPlace.data);
  EXPECT_STREQ(inPlace.data, "dir\\file");

  NameBuffer untouched("\\\\srv\\share\\x");
  char* start = SafeRelativePath(untouched.data, nullptr);
  EXPECT_STREQ(untouched.data, "\\\\srv\\share\\x");
  // Without a destination only the start is returned: 2 characters for "\\", 4 for "srv\" and 6
  // for "share\" make 12.
  EXPECT_EQ(start, untouched.data + 12);
}

TEST(PlatformPaths, SafeRelativePathBoundsTheCopy) {
  // The name is longer than a name buffer, which is why NameBuffer cannot hold this input.
  std::string longName(2000, 'x');
  std::string input = "..\\" + longName;
  // The 16 extra bytes belong to the test. A write past kNameSize lands in them and is seen,
  // instead of damaging other data.
  char out[kNameSize + 16];
  std::memset(out, 0x5A, sizeof out);
  SafeRelativePath(&input[0], out);
  EXPECT_EQ(std::strlen(out), size_t(kNameSize - 1));
  EXPECT_EQ(out[kNameSize], 0x5A) << "nothing written past the name buffer";
}

TEST(PlatformPaths, IsAcceptableNameTable) {
  struct Row {
    const char* name;
    bool acceptable;
  };
  // A colon passes at index 0 or 1, as in ":" and "C:x". From index 2 on it is refused: "ab:" has
  // it at 2, and the second one of "x:y:z" is at 3. Control characters, quotes and wildcards are
  // refused, and so is an empty name.
  const Row rows[] = {{"", false},   {"a\tb", false}, {"x:y:z", false}, {"a?b", false},
                      {"C:x", true}, {"ab:", false},  {"a<b", false},   {"a\"b", false},
                      {"name.txt", true}, {":", true}};
  for (const Row& r : rows) EXPECT_EQ(IsAcceptableName(r.name), r.acceptable) << r.name;
}

TEST(PlatformPaths, ReplaceBadChars) {
  struct Row {
    const char* input;
    bool extended;
    const char* expected;
  };
  // Each bad character becomes one '_', so the length never changes and the work is done in place.
  // The wildcards and a colon from index 2 on are replaced in both modes. Control characters and
  // '<', '>', '"' and '|' are replaced only in the extended mode; without it "a<b?c*d" keeps its
  // '<'.
  const Row rows[] = {{"a:b?c", true, "a:b_c"},      {"C:x", true, "C:x"},      {"ab:c?d", true, "ab_c_d"},
                      {"a\tb|c", true, "a_b_c"},     {"<\"*>", true, "____"},
                      {"a<b?c*d", false, "a<b_c_d"}, {"ab:c", false, "ab_c"},
                      {"a\tb", false, "a\tb"}};
  for (const Row& r : rows) {
    NameBuffer name(r.input);
    ReplaceBadChars(name.data, r.extended);
    EXPECT_STREQ(name.data, r.expected) << r.input;
  }
}

TEST(PlatformPaths, ForwardToBackSlashes) {
  NameBuffer inPlace("a/b/c");
  // A null destination means converting in place; the return value is then the source buffer.
  EXPECT_EQ(ForwardToBackSlashes(inPlace.data, nullptr, 0), inPlace.data);
  EXPECT_STREQ(inPlace.data, "a\\b\\c");

  char src[] = "x/y";
  char dst[8] = "junk";
  // "x/y" needs 4 characters with its terminator. With 3 the result is empty and not cut short, so
  // a caller never works with a wrong, shortened path.
  EXPECT_EQ(ForwardToBackSlashes(src, dst, 3), dst);
  EXPECT_STREQ(dst, "") << "a capacity not larger than the length gives an empty result";
  EXPECT_EQ(ForwardToBackSlashes(src, dst, 4), dst);
  EXPECT_STREQ(dst, "x\\y");
  EXPECT_STREQ(src, "x/y");
}

TEST(PlatformPaths, StartsWithDriveAndRootOf) {
  EXPECT_TRUE(StartsWithDrive("c:\\x"));
  EXPECT_TRUE(StartsWithDrive("Z:"));
  EXPECT_FALSE(StartsWithDrive("1:\\"));
  EXPECT_FALSE(StartsWithDrive(""));
  EXPECT_FALSE(StartsWithDrive("c"));

  // The root keeps its closing separator if the path has one. A network path has a root only with
  // both server and share; "\\srv" alone gives an empty text, as a relative path does.
  const Case roots[] = {{"c:\\x", "c:\\"},
                        {"\\\\srv\\share\\dir", "\\\\srv\\share\\"},
                        {"\\\\srv\\share", "\\\\srv\\share"},
                        {"\\\\srv", ""},
                        {"dir\\x", ""}};
  for (const Case& c : roots) {
    // Filled beforehand to show that an empty root is really written.
    char out[kNameSize] = "junk";
    RootOf(c.input, out);
    EXPECT_STREQ(out, c.expected) << c.input;
  }
}

TEST(PlatformPaths, SplitVersionSuffix) {
  NameBuffer name("file.txt;12");
  // The last argument decides whether the suffix is cut off the name or only read.
  EXPECT_EQ(SplitVersionSuffix(name.data, nullptr, true), 12u);
  EXPECT_STREQ(name.data, "file.txt");

  NameBuffer kept("a;b;7x");
  // The last ';' counts, and the number ends at the first character that is no digit: "7x" gives
  // 7.
  EXPECT_EQ(SplitVersionSuffix(kept.data, nullptr, false), 7u);
  EXPECT_STREQ(kept.data, "a;b;7x");

  // The 16-bit name supplies the number only when the 8-bit one gave none; both are cut.
  NameBuffer narrow("f;");
  wchar16 wide[kNameSize];
  StrCopyW(wide, u"f;34");
  EXPECT_EQ(SplitVersionSuffix(narrow.data, wide, true), 34u);
  EXPECT_STREQ(narrow.data, "f");
  EXPECT_EQ(std::u16string(wide), u"f");

  NameBuffer plain("no-version");
  // 0 also stands for "no version", so this result does not tell a missing suffix from one without
  // a number.
  EXPECT_EQ(SplitVersionSuffix(plain.data, nullptr, true), 0u);
  EXPECT_STREQ(plain.data, "no-version");
}

TEST(PlatformPaths, VolumeNumberEnd) {
  struct Row {
    const char* name;
    size_t index;
  };
  // The index is that of the counter's last digit, the place where counting up begins: in
  // "a.part12.zeb" the '1' is at 6 and the '2' at 7. Without digits the start of the name is
  // returned.
  const Row rows[] = {
      {"a.part1.zeb", 6},
      {"a.part12.zeb", 7},
      // A digit group between the last dot and the counter: the earlier group counts when the
      // name's first dot precedes it...
      {"a.part12of3.zeb", 7},
      // ...but not when that group lies before the first dot.
      {"vol1x2.zeb", 5},
      {"nodigits", 0},
  };
  for (const Row& r : rows) {
    NameBuffer name(r.name);
    EXPECT_EQ(static_cast<size_t>(VolumeNumberEnd(name.data) - name.data), r.index) << r.name;
  }
}

TEST(PlatformPaths, AdvanceVolumeNameTable) {
  struct Row {
    const char* input;
    bool oldStyle;
    const char* expected;
  };
  // New style counts the digits up and lets them grow, so "part9" becomes "part10" and the buffer
  // needs room for one more character. In "part9of9" only the counter moves, not the total. Old
  // style starts at ".z00" and then counts two digits; a carry goes into the character before
  // them, so "x99" turns into "y00". After "999" comes "A00", since the character following '9' is
  // ':', which is not usable in a name.
  const Row rows[] = {
      {"a.part1.zeb", false, "a.part2.zeb"},   {"a.part9.zeb", false, "a.part10.zeb"},
      {"a.part99.zeb", false, "a.part100.zeb"}, {"a.part1.exe", false, "a.part2.zeb"},
      {"a.zeb", true, "a.z00"},                {"a.exe", true, "a.z00"},
      {"a.z00", true, "a.z01"},                {"a.x09", true, "a.x10"},
      {"a.x99", true, "a.y00"},                {"a.999", true, "a.A00"},
      {"a", true, "a.z00"},                    {"setup.SFX", true, "setup.z00"},
      {"dir.v\\a.", true, "dir.v\\a.z00"},     {"d\\x.part9of9.zeb", false, "d\\x.part10of9.zeb"},
  };
  for (const Row& r : rows) {
    NameBuffer name(r.input);
    AdvanceVolumeName(name.data, r.oldStyle);
    EXPECT_STREQ(name.data, r.expected) << r.input;
  }
}

TEST(PlatformPaths, FullPathOfResolvesRelativeNames) {
  char full[kNameSize];
  // The ".." is worked out from the text: no folder "sub" is created for this test.
  FullPathOf("sub\\..\\name.txt", full);
  EXPECT_STREQ(NamePart(full), "name.txt");
  EXPECT_EQ(std::strstr(full, ".."), nullptr);
  char root[kNameSize];
  RootOf(full, root);
#ifdef _WIN32
  EXPECT_TRUE(StartsWithDrive(full)) << full;
#else
  EXPECT_EQ(full[0], '\\') << full;
#endif
  // In place works too.
  char same[kNameSize] = "x.txt";
  FullPathOf(same, same);
  EXPECT_STREQ(NamePart(same), "x.txt");
  // "x.txt" has 5 characters, so a longer result shows that a folder was put in front.
  EXPECT_GT(std::strlen(same), 5u);
}

#ifndef _WIN32
// The POSIX ANSI code page is UTF-8: scans step whole sequences and never past the terminator,
// and a stray lead byte does not hide the byte after it.
TEST(PlatformPaths, Utf8StepsAreWholeCharacters) {
  const char* text = "\xC3\xA9\\x";  // e-acute, backslash, x
  EXPECT_EQ(NextChar(text), text + 2);
  EXPECT_STREQ(NamePart(text), "x");
  const char* euro = "\xE2\x82\xAC";
  // The euro sign takes three bytes, E2 82 AC, and one step passes all of them.
  EXPECT_EQ(NextChar(euro), euro + 3);
  const char* cut = "\xE2";
  EXPECT_EQ(NextChar(cut), cut + 1) << "a lead byte before the terminator is one byte";
  // C3 announces a second byte, but '\' cannot continue a sequence. If the step took both, the
  // separator would be skipped and NamePart would return the whole text.
  const char* stray = "\xC3\\x";
  EXPECT_EQ(NextChar(stray), stray + 1);
  EXPECT_STREQ(NamePart(stray), "x");
  EXPECT_TRUE(IsLeadByte(0xC3));
  EXPECT_FALSE(IsLeadByte('\\'));
  EXPECT_STREQ(FindLastCharMb("a\xC3\xA9.b.c", '.'), ".c");
  // Unlike strchr, a search for 0 finds nothing, so a result that is not null is always a real
  // character.
  EXPECT_EQ(FindCharMb("abc", 0), nullptr);
}
#endif

}  // namespace
