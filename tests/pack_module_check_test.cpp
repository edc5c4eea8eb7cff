// The maker's check that a file is the self-extracting module: a bounded look at the image, never
// past its end, that accepts the module's own version strings and nothing less.
#include <gtest/gtest.h>

#include <string>

#include "pack/ModuleCheck.h"
#include "support/ModuleImage.h"

namespace {

using zebtest::ModuleImage;

bool Check(const std::string& image) {
  // A copy of exactly the image's size, so that a read past the end is a sanitizer finding.
  std::string exact(image);
  return IsSelfExtractingModule(reinterpret_cast<const uint8_t*>(exact.data()), exact.size());
}

std::string WithPeOffset(std::string image, uint32_t offset) {
  for (int i = 0; i < 4; ++i) image[0x3C + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return image;
}

TEST(PackModuleCheck, OnlyTheModulesImageIsAccepted) {
  const std::string good = ModuleImage(400);
  const size_t key = good.find('O');
  const size_t value = good.find('z');
  struct Case {
    const char* what;
    std::string image;
    bool accepted;
  } cases[] = {
      {"the module", good, true},
      {"the module, cut after its value", good.substr(0, value + 20), true},
      {"empty", "", false},
      {"only MZ", "MZ", false},
      {"no MZ", "ZM" + good.substr(2), false},
      {"PE header beyond the end", WithPeOffset(good, 0xFFFFFFFCu), false},
      {"PE header at the very end", WithPeOffset(good, static_cast<uint32_t>(good.size() - 2)), false},
      {"no PE signature", WithPeOffset(good, 0x44), false},
      {"another file name", good.substr(0, value) + std::string("o\0t\0h\0e\0r\0.\0e\0x\0e\0\0\0", 20), false},
      {"the key without its value", good.substr(0, value), false},
      {"the key cut short", good.substr(0, key + 10), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.image), c.accepted) << c.what;
}

}  // namespace
