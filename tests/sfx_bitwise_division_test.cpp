// The module's own 64-bit division against the compiler's, on the edges where a bit-at-a-time
// loop can go wrong (a divisor above 2^63, equal operands, a dividend of all ones) and on a
// spread of operands of every width.
#include <gtest/gtest.h>

#include <cstdint>

#include "sfx/win32/BitwiseDivision.h"

namespace {

void ExpectSameAsTheCompiler(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = ~dividend;
  EXPECT_EQ(DivideBitwise(dividend, divisor, &remainder), dividend / divisor)
      << dividend << " / " << divisor;
  EXPECT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
}

TEST(BitwiseDivision, EdgesOfTheRange) {
  const uint64_t kTop = uint64_t(1) << 63;
  const struct {
    uint64_t dividend, divisor;
  } cases[] = {
      {0, 1},         {1, 1},           {UINT64_MAX, 1},    {UINT64_MAX, UINT64_MAX},
      {UINT64_MAX - 1, UINT64_MAX},     {UINT64_MAX, kTop}, {UINT64_MAX, kTop + 1},
      {kTop, kTop + 1},                 {kTop - 1, kTop},   {12345678901234567890u, 10},
      {UINT64_MAX, 100},                {99, 100},          {uint64_t(1) << 32, 0xFFFFFFFF},
  };
  for (const auto& c : cases) ExpectSameAsTheCompiler(c.dividend, c.divisor);
}

TEST(BitwiseDivision, OperandsOfEveryWidth) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 4000; ++i) {
    const uint64_t dividend = next() >> (next() % 64);
    const uint64_t divisor = (next() >> (next() % 64)) | 1;
    ExpectSameAsTheCompiler(dividend, divisor);
  }
}

TEST(BitwiseDivision, RemainderIsOptional) {
  EXPECT_EQ(DivideBitwise(1000, 7, nullptr), 142u);
}

}  // namespace
