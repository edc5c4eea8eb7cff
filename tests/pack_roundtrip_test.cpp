// The maker's archives read back through the reader and the extraction engine: every byte,
// name, folder, time and attribute, for each method, solid or not.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/BlockFormat.h"
#include "support/PackFixture.h"

namespace fs = std::filesystem;
using namespace zebtest;

namespace {

class PackRoundTrip : public PackFixture {
 protected:
  // A tree with what tends to break writers: empty and incompressible files, nested and empty
  // folders, names outside ASCII in several scripts.
  Tree Sample() const {
    return {
        {"readme.txt", CompressibleText(150000, 1)},
        {"empty.bin", ""},
        {"noise.bin", RandomBytes(70000, 2)},
        {"docs", kDirMark},
        {"docs/guide.txt", CompressibleText(9000, 3)},
        {"docs/deep", kDirMark},
        {"docs/deep/more.txt", "short"},
        {"docs/void", kDirMark},
        {u8"Grüße", kDirMark},
        {u8"Grüße/Привет мир.txt", CompressibleText(3000, 4)},
        {u8"Grüße/日本語のファイル.txt", "\xE6\x97\xA5"},
    };
  }
};

struct MethodCase {
  int level;
  bool solid;
};

class PackMethods : public PackRoundTrip, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(PackMethods, ExtractsEveryByteAndName) {
  const MethodCase c = GetParam();
  Tree tree = Sample();
  MakeSource(tree);
  PackSettings settings;
  settings.level = c.level;
  settings.solid = c.solid;
  PackSummary summary;
  // A wildcard names the folder outside ASCII: a command line on Windows arrives in the ANSI
  // code page and could not spell it.
  ASSERT_EQ(Pack(settings, "all.zeb", {"readme.txt", "empty.bin", "noise.bin", "docs", "Gr*"}, &summary),
            kPackOk)
      << (packLog.errors.empty() ? "" : packLog.errors[0]);
  EXPECT_EQ(summary.files, 7u);
  EXPECT_EQ(summary.folders, 4u);

  bool broken = true;
  std::vector<FileHeader> headers = ReadHeaders(ArchivePath("all.zeb"), "", &broken);
  EXPECT_FALSE(broken);
  ASSERT_EQ(headers.size(), 11u);
  for (const FileHeader& h : headers) {
    bool folder = (h.flags & kFileDirectoryMask) == kFileDirectoryMask;
    std::string name = h.name;
    // Incompressible and empty files fall back to storing; text is packed at every level.
    if (folder || name == "noise.bin" || name == "empty.bin" || c.level == 0) {
      EXPECT_EQ(h.method, kMethodStored) << name;
    } else if (name == "readme.txt") {
      EXPECT_EQ(h.method, 0x30 + c.level) << name;
      EXPECT_EQ(h.unpackVersion, 29) << name;
    }
#ifdef _WIN32
    EXPECT_EQ(h.hostSystem, 2) << name;
#else
    EXPECT_EQ(h.hostSystem, kHostUnix) << name;
#endif
    EXPECT_TRUE(h.flags & kFileExtendedTime) << name;
    EXPECT_EQ(name.find(".."), std::string::npos);
    EXPECT_NE(name[0], '\\');
  }
  // The first file never continues a stream; in a solid archive the later packed ones do.
  EXPECT_FALSE(headers[0].flags & kFileSolid);
  if (c.solid && c.level > 0) {
    EXPECT_TRUE(headers[9].flags & kFileSolid) << headers[9].name;
  }

  EXPECT_EQ(Extract(ArchivePath("all.zeb")), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), tree);
}

INSTANTIATE_TEST_SUITE_P(Methods, PackMethods,
                         ::testing::Values(MethodCase{0, false}, MethodCase{1, false},
                                           MethodCase{2, false}, MethodCase{3, false},
                                           MethodCase{4, false}, MethodCase{5, false},
                                           MethodCase{0, true}, MethodCase{3, true},
                                           MethodCase{5, true}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                           return "m" + std::to_string(info.param.level) +
                                  (info.param.solid ? "_solid" : "");
                         });

}  // namespace
