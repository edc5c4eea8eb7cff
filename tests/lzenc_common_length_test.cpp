// The match finder's word-wise prefix comparison against the byte loop: every limit, every
// position of the first difference (or none), every alignment of either side.
#include <gtest/gtest.h>

#include <vector>

#include "encode/MatchFinder.h"

namespace {

uint32_t CommonLengthBytewise(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

TEST(LzEncCommonLength, AgreesWithTheByteLoop) {
  constexpr uint32_t kSpan = 48;
  for (uint32_t alignA = 0; alignA < 8; ++alignA) {
    for (uint32_t alignB = 0; alignB < 8; ++alignB) {
      for (uint32_t differAt = 0; differAt <= kSpan; ++differAt) {  // kSpan: no difference
        // Exactly `limit` bytes on each side, so a read past the limit shows under the
        // address sanitizer.
        for (uint32_t limit = 0; limit <= kSpan; ++limit) {
          std::vector<uint8_t> a(alignA + limit), b(alignB + limit);
          for (uint32_t i = 0; i < limit; ++i) {
            a[alignA + i] = uint8_t(i * 29 + 3);
            b[alignB + i] = i == differAt ? uint8_t(a[alignA + i] ^ (1u << (i % 8))) : a[alignA + i];
          }
          ASSERT_EQ(CommonLength(a.data() + alignA, b.data() + alignB, limit),
                    CommonLengthBytewise(a.data() + alignA, b.data() + alignB, limit))
              << alignA << " " << alignB << " " << differAt << " " << limit;
        }
      }
    }
  }
}

}  // namespace
