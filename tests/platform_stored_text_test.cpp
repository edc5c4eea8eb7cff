// Texts that publishers stored in 8 bits without saying how: read as UTF-8 when they are valid
// UTF-8 beyond ASCII, in the ANSI code page otherwise, as such texts always were.
#include <gtest/gtest.h>

#include <string>

#include "platform/StoredText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(PlatformStoredText, ValidUtf8IsWellFormedUtf8Only) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {std::string("a\0b", 3), true},
      {"\xC0\xAF", false},          // an overlong slash
      {"\xE0\x80\xAF", false},      // the same in three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xC3", false},              // cut short
      {"\xE2\x82", false},
      {"\x80", false},              // a continuation byte first
      {"caf\xE9", false},           // Windows-1252
      {"\xFF\xFE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
  }
}

TEST(PlatformStoredText, ReadsUtf8WhenValidAndTheCodePageOtherwise) {
  const struct {
    const char* name;
    std::string bytes;
    StoredEncoding encoding;
    std::u16string text;
  } cases[] = {
      {"ASCII", "Title=Demo", StoredEncoding::kAscii, u"Title=Demo"},
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e 5 \xE2\x82\xAC", StoredEncoding::kUtf8, u"Gr\u00FC\u00DFe 5 \u20AC"},
      {"UTF-8 behind its mark", "\xEF\xBB\xBF" "caf\xC3\xA9", StoredEncoding::kUtf8, u"caf\u00E9"},
      {"a mark alone", "\xEF\xBB\xBF", StoredEncoding::kUtf8, u""},
      {"up to the first zero byte", std::string("a\xC3\xA9\0\xFF", 5), StoredEncoding::kUtf8, u"a\u00E9"},
      // The tests' Windows has Windows-1252, which POSIX stands in for.
      {"Windows-1252", "Gr\xFC\xDF" "e 5 \x80", StoredEncoding::kAnsi, u"Gr\u00FC\u00DFe 5 \u20AC"},
      {"a mark before Windows-1252 is none", "\xEF\xBB\xBF" "caf\xE9", StoredEncoding::kAnsi,
       u"\u00EF\u00BB\u00BFcaf\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.encoding == StoredEncoding::kAnsi && GetACP() != 1252) continue;
#endif
    EXPECT_EQ(StoredEncodingOf(c.bytes.data(), c.bytes.size()), c.encoding);
    DynArray<wchar16> wide;
    EXPECT_EQ(StoredTextToWide(c.bytes.data(), c.bytes.size(), wide), c.encoding);
    EXPECT_EQ(std::u16string(wide.Data(), wide.Size()), c.text);
    EXPECT_EQ(wide.Data()[wide.Size()], 0);
  }
}

}  // namespace
