// Context-model packing in the maker: -mp for every file, -m5 choosing it for text when it is
// smaller (unless -mp- keeps it on LZ), per file and per solid stream; archives extract byte for
// byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LzEncoderHarness.h"
#include "support/PackFixture.h"

using namespace zebtest;

namespace {

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Binary but compressible: records with control bytes, which no text holds.
std::string Records(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; i++) {
    uint32_t v = uint32_t(i * 2654435761u);
    out += std::string("\x01\x00\x02", 3) + char(v & 0x0F) + char(i & 0xFF) + "rec";
  }
  return out;
}

class PackPpm : public PackFixture {
 protected:
  Tree Sample() const {
    return {
        {"book.txt", AsString(EnglishLikeText(400000, 1))},
        {"notes.txt", AsString(EnglishLikeText(30000, 2))},
        {"records.bin", Records(20000)},
        {"noise.bin", zebtest::RandomBytes(20000, 3)},
        {"empty.txt", ""},
    };
  }
  // Packed size of each file in the archive, by name.
  std::vector<std::pair<std::string, uint64_t>> PackedSizes(const std::string& archive) {
    std::vector<std::pair<std::string, uint64_t>> sizes;
    for (const FileHeader& h : ReadHeaders(ArchivePath(archive))) {
      sizes.push_back({h.name, h.totalPackedSize});
    }
    return sizes;
  }
  uint64_t PackedSize(const std::string& archive, const std::string& name) {
    for (const auto& [n, size] : PackedSizes(archive)) {
      if (n == name) return size;
    }
    ADD_FAILURE() << name << " not in " << archive;
    return 0;
  }
};

struct PpmCase {
  const char* name;
  int level;
  bool ppmAlways;
  int order;
  uint32_t megabytes;
  bool solid;
};

class PackPpmCases : public PackPpm, public ::testing::WithParamInterface<PpmCase> {};

TEST_P(PackPpmCases, ExtractsEveryByte) {
  const PpmCase& c = GetParam();
  Tree tree = Sample();
  MakeSource(tree);
  PackSettings settings;
  settings.level = c.level;
  settings.ppmAlways = c.ppmAlways;
  settings.ppmOrder = c.order;
  settings.ppmMegabytes = c.megabytes;
  settings.solid = c.solid;
  ASSERT_EQ(Pack(settings, "a.zeb", {"book.txt", "notes.txt", "records.bin", "noise.bin", "empty.txt"}),
            kPackOk)
      << (packLog.errors.empty() ? "" : packLog.errors[0]);
  EXPECT_LT(PackedSize("a.zeb", "book.txt"), 400000u / 3);
  EXPECT_EQ(Extract(ArchivePath("a.zeb")), 0) << app.Transcript();
  EXPECT_EQ(Extracted(), tree);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, PackPpmCases,
    ::testing::Values(PpmCase{"mp", 0, true, 6, 64, false}, PpmCase{"mp2_1", 0, true, 2, 1, false},
                      PpmCase{"mp16_1_solid", 0, true, 16, 1, true},
                      PpmCase{"mp64_4", 0, true, 64, 4, false},
                      PpmCase{"m5", 5, false, 6, 64, false},
                      PpmCase{"m5_solid", 5, false, 6, 64, true}),
    [](const ::testing::TestParamInfo<PpmCase>& info) { return std::string(info.param.name); });

TEST_F(PackPpm, Level5TakesTheModelForTextOnly) {
  MakeSource(Sample());
  PackSettings lz;
  lz.level = 4;
  PackSettings best;
  best.level = 5;
  PackSettings forced;
  forced.level = 5;
  forced.ppmAlways = true;
  forced.ppmOrder = PackOptions::kChosenPpmOrder;  // the order -m5 takes for text
  ASSERT_EQ(Pack(lz, "lz.zeb", {"book.txt", "records.bin"}), kPackOk);
  ASSERT_EQ(Pack(best, "best.zeb", {"book.txt", "records.bin"}), kPackOk);
  ASSERT_EQ(Pack(forced, "ppm.zeb", {"book.txt", "records.bin"}), kPackOk);
  PackSettings lzOnly;  // -m5 -mp-
  lzOnly.level = 5;
  lzOnly.ppmNever = true;
  ASSERT_EQ(Pack(lzOnly, "lz5.zeb", {"book.txt", "records.bin"}), kPackOk);
  // The text goes through the model, and gains by it.
  EXPECT_EQ(PackedSize("best.zeb", "book.txt"), PackedSize("ppm.zeb", "book.txt"));
  EXPECT_LT(PackedSize("best.zeb", "book.txt"), PackedSize("lz.zeb", "book.txt"));
  // The records are no text: LZ, whatever the model would make of them.
  EXPECT_NE(PackedSize("best.zeb", "records.bin"), PackedSize("ppm.zeb", "records.bin"));
  // Without the model, the text stays on LZ at the same level as the records.
  EXPECT_GT(PackedSize("lz5.zeb", "book.txt"), PackedSize("ppm.zeb", "book.txt"));
  EXPECT_EQ(PackedSize("lz5.zeb", "records.bin"), PackedSize("best.zeb", "records.bin"));
}

}  // namespace
