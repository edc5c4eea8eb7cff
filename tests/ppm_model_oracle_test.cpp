// The context model against an outside PPMd variant H library: both encode the same input with
// the same order and memory behind the same kind of range coder, and must produce the same bytes.
// A single differing model update, escape estimate or allocation (which decides when the arena
// runs full and the model restarts) changes everything after it.
#include <gtest/gtest.h>

#include "support/LzEncoderHarness.h"
#include "support/PpmOracle.h"

namespace {

enum class Kind { kText, kRandom, kMixed };

struct OracleCase {
  const char* name;
  int order;
  uint32_t megabytes;
  Kind kind;
  size_t size;
  bool restarts;  // whether the arena must run full at least once
};

Bytes Input(Kind kind, size_t size) {
  if (kind == Kind::kText) return EnglishLikeText(size, 11);
  if (kind == Kind::kRandom) return RandomBytes(size, 5);
  // Text with binary stretches and long runs: binary contexts, masked escapes and rescaling
  // of skewed counts all get exercised.
  Bytes text = EnglishLikeText(size, 12), noise = RandomBytes(size, 13);
  Bytes mixed;
  for (size_t i = 0; mixed.size() < size; i += 4096) {
    size_t part = (i / 4096) % 3;
    for (size_t k = 0; k < 4096 && mixed.size() < size; k++) {
      mixed.push_back(part == 0 ? text[i + k] : part == 1 ? noise[i + k] : uint8_t(i >> 12));
    }
  }
  return mixed;
}

class PpmModelOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(PpmModelOracle, SameBytesAsTheOutsideLibrary) {
  const OracleCase& c = GetParam();
  Bytes data = Input(c.kind, c.size);
  Bytes expected;
  std::string why;
  if (!EncodeWithOracle(data, c.order, c.megabytes, expected, why)) GTEST_SKIP() << why;
  uint32_t restarts = 0;
  Bytes ours = EncodeWithLzmaStyleCoder(data, c.order, c.megabytes, &restarts);
  ASSERT_EQ(ours.size(), expected.size());
  size_t first = 0;
  while (first < ours.size() && ours[first] == expected[first]) first++;
  EXPECT_EQ(first, ours.size()) << "first differing byte";
  EXPECT_EQ(restarts > 0, c.restarts) << restarts << " restarts";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PpmModelOracle,
    ::testing::Values(OracleCase{"Order2Text", 2, 16, Kind::kText, 20000, false},
                      OracleCase{"Order6Mixed", 6, 16, Kind::kMixed, 300000, false},
                      OracleCase{"Order16TextRestarts", 16, 1, Kind::kText, 1500000, true},
                      OracleCase{"Order19MixedRestarts", 19, 4, Kind::kMixed, 400000, true},
                      OracleCase{"Order64TextRestarts", 64, 1, Kind::kText, 1000000, true},
                      OracleCase{"Order6RandomRestarts", 6, 1, Kind::kRandom, 700000, true}),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

}  // namespace
