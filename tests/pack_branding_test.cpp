// The publisher's icon, picture and version text as the maker checks them before they go into an
// installer's module: what Windows and the module can show is taken, anything else is refused with
// its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/BrandingResources.h"
#include "support/ArtFiles.h"

namespace {

using namespace zebtest;

// Feeds icons, pictures, version texts and manifests held in memory to the branding functions and
// checks what they take, what they produce and why they refuse. The first three tests run tables
// of cases: a null `refusal` means the input must be taken, any other text must occur in the error
// message. Most bad icons and pictures are one good file with a field overwritten by With32 at its
// offset in the format, so a case fails for the reason it names. The functions report through a
// bool and an error string.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes the value low byte first, as icon and bitmap files store it, into a copy of the string.
// At least four bytes must remain from `at` on: with fewer the string would grow, and past its end
// replace throws.
std::string With32(std::string s, size_t at, uint32_t v) {
  const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
  return s.replace(at, 4, bytes, 4);
}

// An icon whose only image is a PNG file's start (signature and header chunk).
std::string PngOnlyIcon() {
  // The length is given because the text holds zero bytes, which would otherwise end it early: 8
  // of signature, 8 of chunk length and type, 13 of header data, 29 in all.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x20\0\0\0\x20\x08\x06\0\0\0", 29);
  std::string icon("\0\0\1\0\1\0\x20\x20\0\0\1\0\x20\0", 14);
  // The 14 bytes so far are the 6-byte icon header and the first half of the 16-byte entry. The
  // added zeros make room for the image's size at 14 and its offset at 18, which is 6 + 16 = 22.
  icon = With32(icon + std::string(8, '\0'), 14, static_cast<uint32_t>(png.size()));
  return With32(icon, 18, 22) + png;
}

TEST(Branding, IconsTheModuleCanShowAreTakenOthersRefused) {
  const std::string good = IconFile({16, 32}, {0, 160, 80});
  // The header takes 6 bytes and each of the two entries 16, so the first image starts at 38.
  const size_t firstImage = 6 + 2 * 16;
  // For the missing mask, the first entry's size at 6 + 8 is set to 40 + 16 * 16 * 3 = 808 bytes:
  // the bitmap header and 24-bit colours, with nothing left for the mask.
  struct Case {
    const char* name;
    std::string file;
    const char* refusal;  // null: taken
  } cases[] = {
      {"two bitmap images", good, nullptr},
      {"not an icon", "hello, world", "not an icon file"},
      {"a cursor", std::string("\0\0\2\0", 4) + good.substr(4), "not an icon file"},
      {"no image", std::string("\0\0\1\0\0\0", 6), "holds no image"},
      {"cut short", good.substr(0, good.size() - 100), "lies outside the file"},
      {"mask missing", With32(good, 6 + 8, 40 + 16 * 16 * 3), "is cut short"},
      {"only a PNG image", PngOnlyIcon(), "only PNG images"},
      {"compressed", With32(good, firstImage + 16, 1), "is compressed"},
      {"two bits a pixel", With32(good, firstImage + 14, 2 | 1 << 16), "2 bits per pixel"},
      {"no bitmap header", With32(good, firstImage, 12), "neither a Windows bitmap nor a PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IconImage> images;
    std::string error;
    const bool taken = ReadIconFile(Bytes(c.file), &images, &error);
    EXPECT_EQ(taken, c.refusal == nullptr) << error;
    if (c.refusal != nullptr) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
  std::vector<IconImage> images;
  std::string error;
  ASSERT_TRUE(ReadIconFile(Bytes(good), &images, &error));
  // Stops the test here if an image is missing, since the lines below index the second one.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].width, 32);
  EXPECT_EQ(images[1].bitCount, 24);
  EXPECT_EQ(std::string(images[1].data.begin(), images[1].data.end()), IconImageBytes(good, 1));
  // The group names the images by the numbers they are stored under.
  const std::vector<uint8_t> group = IconGroup(images, 7);
  // An entry in the group is 14 bytes, not the file's 16, because a 2-byte number stands in place
  // of the 4-byte offset.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  // The numbers count up from 7, so the second image gets 8; its low byte is at 6 + 14 + 12 = 32.
  EXPECT_EQ(group[6 + 14 + 12], 8);
}

TEST(Branding, PicturesTheModuleCanShowAreTakenOthersRefused) {
  // Colours change with x and y, so that pixels copied from a shifted position would show in the
  // comparison.
  const std::string good = BitmapFile(93, 302, [](int x, int y) { return Rgb{uint8_t(x), uint8_t(y), 7}; });
  // The same picture with 10 spare bytes between its header and its pixels.
  std::string gap = With32(good.substr(0, 54) + std::string(10, 'g') + good.substr(54), 10, 64);
  // The pixel offset at 10 was moved from 54 to 64 above; the file size at 2 has to grow by the
  // same 10 bytes to stay true.
  gap = With32(gap, 2, static_cast<uint32_t>(gap.size()));
  // Offsets such as 14 + 4 count from the bitmap header, which follows the 14-byte file header:
  // width at 4, height at 8, bits at 14, compression at 16. A negative height means rows stored
  // top down.
  struct Case {
    const char* name;
    std::string file;
    const char* refusal;
  } cases[] = {
      {"24 bits, 93 x 302", good, nullptr},
      {"pixels behind a gap", gap, nullptr},
      {"not a bitmap", "GIF89a and more bytes to be long enough", "not a bitmap file"},
      {"cut short", good.substr(0, good.size() - 1), "cut short"},
      {"JPEG inside", With32(good, 14 + 16, 4), "compression (4)"},
      {"no width", With32(good, 14 + 4, 0), "1 to 4096 pixels"},
      {"too wide", With32(good, 14 + 4, 5000), "1 to 4096 pixels"},
      {"run-length coded top down", With32(With32(With32(good, 14 + 14, 8 | 0 << 16), 14 + 16, 1), 14 + 8, uint32_t(-302)),
       "top down"},
      {"an unknown header", With32(good, 14, 20), "header is of a kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> resource;
    int width = 0, height = 0;
    std::string error;
    const bool taken = ReadPictureFile(Bytes(c.file), &resource, &width, &height, &error);
    EXPECT_EQ(taken, c.refusal == nullptr) << error;
    if (c.refusal != nullptr) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      // Both accepted cases are compared with the resource of `good`, so the gap must have
      // vanished from the result.
      continue;
    }
    // The resource is the picture's header and pixels right behind each other.
    EXPECT_EQ(std::string(resource.begin(), resource.end()), BitmapResource(good));
    EXPECT_EQ(width, 93);
    EXPECT_EQ(height, 302);
  }
}

TEST(Branding, VersionStringsAreTheStandardKeys) {
  struct Case {
    const char* name;
    std::string text;
    // When true, semicolons separate the pairs; when false, line ends do, and a semicolon belongs
    // to the value, as in "2027 Acme; all rights reserved".
    bool oneArgument;
    std::vector<std::pair<std::string, std::u16string>> values;
    const char* refusal;
  } cases[] = {
      {"one argument", "ProductName=Acme Tool; companyname = Acme Ltd ;FileVersion=1.2.3.4;", true,
       {{"ProductName", u"Acme Tool"}, {"CompanyName", u"Acme Ltd"}, {"FileVersion", u"1.2.3.4"}}, nullptr},
      {"a file of lines", "# Acme\r\nLegalCopyright=\xC2\xA9 2027 Acme; all rights reserved\r\n\r\nFileVersion=2.1 beta\n", false,
       {{"LegalCopyright", u"\u00A9 2027 Acme; all rights reserved"}, {"FileVersion", u"2.1 beta"}}, nullptr},
      {"Windows-1252 text", "LegalCopyright=\xA9 Acme", true, {{"LegalCopyright", u"\u00A9 Acme"}}, nullptr},
      {"the last value of a key counts", "ProductName=A;ProductName=B", true, {{"ProductName", u"B"}}, nullptr},
      {"an unknown key", "Copyright=Acme", true, {}, "\"Copyright\" is no version key (the keys are Comments,"},
      {"the module's own name", "OriginalFilename=setup.exe", true, {}, "OriginalFilename stays zebsfx.exe"},
      {"no version number", "FileVersion=beta", true, {}, "FileVersion must start with numbers"},
      {"a number too large", "ProductVersion=1.70000", true, {}, "ProductVersion must start with numbers"},
      {"no pair", "ProductName=A;Acme", true, {}, "\"Acme\" is no Key=value pair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VersionStrings strings;
    std::string error;
    const bool taken = ParseVersionStrings(c.text, c.oneArgument, &strings, &error);
    EXPECT_EQ(taken, c.refusal == nullptr) << error;
    if (c.refusal != nullptr) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    } else {
      // Compares the whole list, so a leftover first value of a repeated key would fail too.
      EXPECT_EQ(strings.values, c.values);
    }
  }
}

TEST(Branding, ManifestAsksForAdministratorRightsOnlyWhereItNamesALevel) {
  const std::string manifest = "<requestedExecutionLevel level=\"asInvoker\"/>";
  // The bytes are changed in place and grow: "asInvoker" has 9 characters, its replacement 20.
  std::vector<uint8_t> bytes = Bytes(manifest);
  std::string error;
  ASSERT_TRUE(RequireAdministrator(&bytes, &error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<requestedExecutionLevel level=\"requireAdministrator\"/>");
  std::vector<uint8_t> none = Bytes("<assembly/>");
  EXPECT_FALSE(RequireAdministrator(&none, &error));
  EXPECT_NE(error.find("no execution level"), std::string::npos);
}

}  // namespace
