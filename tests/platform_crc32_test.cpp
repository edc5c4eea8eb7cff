// CRC-32 on both paths against the bitwise definition of the polynomial, at every length and
// alignment around the folding and slicing strides.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/Crc32.h"
#include "platform/Crc32Backend.h"

namespace {

uint32_t BitwiseCrc(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// Runs each test once per path; the folding run is skipped on processors without PCLMULQDQ.
class PlatformCrc32Path : public ::testing::TestWithParam<Crc32Path> {
 protected:
  void SetUp() override {
    if (!ForceCrc32Path(GetParam())) GTEST_SKIP() << "processor lacks the instructions of this path";
  }
  void TearDown() override { ForceCrc32Path(Crc32Path::kAuto); }
};

TEST_P(PlatformCrc32Path, KnownValues) {
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
  // Feeding in pieces gives the same result as one call.
  uint32_t pieces = Crc32(0xFFFFFFFFu, "1234", 4);
  pieces = Crc32(pieces, "56789", 5);
  EXPECT_EQ(~pieces, 0xCBF43926u);
  // 64 zero bytes, the shortest input the folding takes.
  std::vector<uint8_t> zeros(64, 0);
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, zeros.data(), zeros.size()), 0x758D6336u);
}

TEST_P(PlatformCrc32Path, EveryLengthAndAlignmentAgreesWithTheBitwiseDefinition) {
  std::mt19937 random(1215);
  std::vector<uint8_t> data(16 + 1100);
  for (uint8_t& b : data) b = uint8_t(random());
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; length <= 1100; ++length) {
      uint32_t seed = random();  // any register value, not only the usual preset
      ASSERT_EQ(Crc32(seed, data.data() + start, length), BitwiseCrc(seed, data.data() + start, length))
          << start << "+" << length;
    }
  }
}

TEST_P(PlatformCrc32Path, LargeBufferInUnevenPiecesEqualsOneCall) {
  std::mt19937 random(77);
  std::vector<uint8_t> data(1 << 20);
  for (uint8_t& b : data) b = uint8_t(random());
  const uint32_t whole = BitwiseCrc(0xFFFFFFFFu, data.data(), data.size());
  EXPECT_EQ(Crc32(0xFFFFFFFFu, data.data(), data.size()), whole);
  uint32_t pieces = 0xFFFFFFFFu;
  for (size_t done = 0; done < data.size();) {
    size_t step = std::min<size_t>(data.size() - done, 1 + random() % 5000);
    pieces = Crc32(pieces, data.data() + done, step);
    done += step;
  }
  EXPECT_EQ(pieces, whole);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformCrc32Path,
                         ::testing::Values(Crc32Path::kPortable, Crc32Path::kFolding,
                                           Crc32Path::kWideFolding),
                         [](const ::testing::TestParamInfo<Crc32Path>& info) {
                           return info.param == Crc32Path::kPortable  ? "Portable"
                                  : info.param == Crc32Path::kFolding ? "Folding"
                                                                      : "WideFolding";
                         });

}  // namespace
