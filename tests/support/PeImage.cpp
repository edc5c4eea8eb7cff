/*
 * Checks a module's headers from its bytes in memory and reports through gtest. Both checks first
 * assert the PE signature, then follow the section table or the data directories; FileOffset turns
 * the addresses found there into positions in `bytes`.
 */
#include "support/PeImage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace zebtest {

size_t PeImage::FileOffset(uint32_t rva) const {
  for (uint32_t i = 0; i < SectionCount(); ++i) {
    // The size is that of the section's data in the file. With start 0x1000, size 0x200 and file
    // position 0x400, RVA 0x1010 gives 0x410, while 0x1200 is outside.
    const uint32_t start = Read32(Section(i) + 12), size = Read32(Section(i) + 16);
    if (rva >= start && rva < start + size) return rva - start + Read32(Section(i) + 20);
  }
  return 0;
}

void ExpectImageProtections(const PeImage& image) {
  ASSERT_EQ(image.bytes.compare(image.Pe(), 4, std::string("PE\0\0", 4)), 0);
  const uint32_t magic = image.Read16(image.Optional());
  ASSERT_TRUE(magic == 0x10B || magic == 0x20B);
  // Offset 70 holds for both the 32-bit and the 64-bit optional header.
  const uint32_t characteristics = image.Read16(image.Optional() + 70);
  EXPECT_NE(characteristics & 0x0040, 0u) << "dynamic base";
  EXPECT_NE(characteristics & 0x0100, 0u) << "no-execute compatible";
  EXPECT_GT(image.DirectorySize(5), 0u) << "relocation directory";

  ASSERT_GT(image.SectionCount(), 0u);
  for (uint32_t i = 0; i < image.SectionCount(); ++i) {
    // Names are zero-padded to 8 bytes; c_str() drops the padding.
    const std::string name = image.bytes.substr(image.Section(i), 8).c_str();
    const uint32_t flags = image.Read32(image.Section(i) + 36);
    const bool executes = (flags & 0x20000000) != 0;
    const bool writable = (flags & 0x80000000) != 0;
    EXPECT_FALSE(executes && writable) << name;
  }
}

void ExpectSystemImportsOnly(const PeImage& image) {
  ASSERT_EQ(image.bytes.compare(image.Pe(), 4, std::string("PE\0\0", 4)), 0);
  const std::set<std::string> known = {"advapi32.dll", "comdlg32.dll", "gdi32.dll",
                                       "kernel32.dll", "msvcrt.dll",   "ole32.dll",
                                       "oleaut32.dll", "shell32.dll",  "shlwapi.dll",
                                       "user32.dll"};
  size_t descriptor = image.FileOffset(image.Directory(1));
  ASSERT_NE(descriptor, 0u);
  int imported = 0;
  // Import descriptors are 20 bytes long with the name's RVA at 12; a zero there ends the table.
  for (; image.Read32(descriptor + 12) != 0; descriptor += 20, ++imported) {
    std::string name = image.bytes.c_str() + image.FileOffset(image.Read32(descriptor + 12));
    // DLL names ignore case, so "KERNEL32.dll" must match too.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(known.count(name), 1u) << name;
  }
  EXPECT_GT(imported, 0);
}

}  // namespace zebtest
