// Stored names: the OEM form, the compact wide form, and the proof that the reader decodes what
// the maker encoded, for names from several scripts and at the length limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "host/ErrorReporter.h"
#include "pack/ArchiveWriter.h"
#include "pack/NameEncoding.h"
#include "support/ArchiveFiles.h"
#include "support/PlatformSandbox.h"
#include "support/ScriptedApp.h"

using namespace zebtest;

namespace {

std::u16string Repeat(const std::u16string& unit, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Writes `wide` as the name of a file block and reads it back through the archive reader.
struct ReadBack {
  bool built = false;
  bool unicodeFlag = false;
  size_t fieldSize = 0;
  std::string oem;
  std::u16string wide;
};

ReadBack RoundTrip(const std::u16string& wide, ArchiveFiles& files) {
  ReadBack result;
  char oem[kNameSize];
  if (!WideToOemName(reinterpret_cast<const wchar16*>(wide.c_str()), oem, sizeof(oem))) return result;
  DynArray<uint8_t> field;
  bool unicode = false;
  if (!BuildNameField(oem, reinterpret_cast<const wchar16*>(wide.c_str()), field, &unicode)) return result;
  result.built = true;
  result.fieldSize = field.Size();

  FileHeader h{};
  h.blockType = kBlockFile;
  h.hostSystem = kHostWindows;
  h.method = kMethodStored;
  h.unpackVersion = kUnpackVersionStored;
  h.flags = unicode ? kFileUnicodeName : 0;
  DynArray<uint8_t> block, main, end;
  EXPECT_TRUE(BuildEntryBlock(h, field.Data(), field.Size(), nullptr, 0, 0, block));
  BuildMainBlock(0, 0, main);
  BuildEndBlock(0, end);
  Bytes bytes(kMarkerSize);
  GetArchiveMarker(bytes.data());
  for (DynArray<uint8_t>* part : {&main, &block, &end}) bytes.insert(bytes.end(), part->Data(), part->Data() + part->Size());

  Archive archive;
  EXPECT_TRUE(archive.Open(files.Write("n.zeb", bytes).c_str()));
  EXPECT_GT(archive.FindBlock(kBlockFile), 0u);
  EXPECT_FALSE(archive.BrokenHeader());
  result.unicodeFlag = (archive.FileBlock().flags & kFileUnicodeName) != 0;
  result.oem = archive.FileBlock().name;
  result.wide = reinterpret_cast<const char16_t*>(archive.FileBlock().wideName);
  archive.Close();
  return result;
}

class PackNames : public ::testing::Test {
 protected:
  void SetUp() override { Errors().Reset(); }
  ScriptedApp app;
  ArchiveFiles files;
};

TEST_F(PackNames, ReaderDecodesWhatWasWritten) {
  const std::u16string names[] = {
      Wide(u8"Grüße\\Straße.txt"),               // Latin: runs copied from the OEM name
      Wide(u8"Привет\\мир.txt"),                 // one high byte throughout
      Wide(u8"日本語\\ファイル名.txt"),          // two high bytes: both single and full units
      Wide(u8"Ärger 😀 smile.txt"),              // a surrogate pair
      Wide(u8"a\\Ω\\b\\中\\c\\Я"),              // a different script in every part
      Repeat(u"é", 1023),                        // the longest name, all one run after another
      Repeat(u"中", 1023),
      Repeat(u"aЯ中", 341),
  };
  for (const std::u16string& name : names) {
    ReadBack back = RoundTrip(name, files);
    ASSERT_TRUE(back.built) << name.size();
    EXPECT_TRUE(back.unicodeFlag);
    EXPECT_EQ(back.wide, name) << name.size();
    // The fallback name has one character per character, never a wildcard.
    EXPECT_EQ(back.oem.find('?'), std::string::npos);
    EXPECT_LE(back.fieldSize, 4095u);
  }
}

TEST_F(PackNames, PlainAsciiNamesCarryNoWideForm) {
  ReadBack back = RoundTrip(u"docs\\read me.txt", files);
  ASSERT_TRUE(back.built);
  EXPECT_FALSE(back.unicodeFlag);
  EXPECT_EQ(back.fieldSize, 16u);
  EXPECT_EQ(back.oem, "docs\\read me.txt");
  EXPECT_TRUE(back.wide.empty());
}

TEST_F(PackNames, CompactFormStaysSmall) {
  // Runs against the OEM name and the shared high byte keep common names near one byte a
  // character; a regression to full units would double them.
  std::u16string latin = Wide(u8"Übersicht über die Änderungen.txt");
  std::u16string cyrillic = Wide(u8"Документация по установке.txt");
  EXPECT_LE(RoundTrip(latin, files).fieldSize, 2 * latin.size() + 8);
  EXPECT_LE(RoundTrip(cyrillic, files).fieldSize, 2 * cyrillic.size() + 12);
}

TEST_F(PackNames, TooLongNamesAreRefused) {
  std::u16string name = Repeat(u"é", 1024);
  char oem[kNameSize];
  DynArray<uint8_t> field;
  bool unicode = false;
  EXPECT_FALSE(WideToOemName(reinterpret_cast<const wchar16*>(name.c_str()), oem, sizeof(oem)) &&
               BuildNameField(oem, reinterpret_cast<const wchar16*>(name.c_str()), field, &unicode));
  EXPECT_FALSE(BuildNameField("", u"", field, &unicode));
}

}  // namespace
