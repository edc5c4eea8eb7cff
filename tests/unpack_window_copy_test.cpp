// The decoder's wide match copy against the byte-at-a-time copy it replaces: every length an item
// can have, short and long distances, every alignment, and matches whose source or destination
// crosses the window's end. Both copies run on the same random window, which must come out equal
// byte for byte (so a store past the match's end shows as well as a wrong byte inside it).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/WindowCopy.h"

namespace {

uint32_t CopyBytewise(uint8_t* window, uint32_t pos, uint32_t length, uint32_t distance) {
  uint32_t source = (pos - distance) & kWindowMask;
  for (uint32_t i = 0; i < length; i++) {
    window[pos] = window[source];
    pos = (pos + 1) & kWindowMask;
    source = (source + 1) & kWindowMask;
  }
  return pos;
}

class UnpackWindowCopy : public ::testing::Test {
 protected:
  UnpackWindowCopy() : fast(kWindowSize), slow(kWindowSize), random(4242) {
    for (uint8_t& b : fast) b = uint8_t(random());
    slow = fast;
  }

  // Copies on both windows, then compares the stretch around the match (all that either copy may
  // have touched, and a margin beyond it on both sides).
  void Check(uint32_t pos, uint32_t length, uint32_t distance) {
    uint32_t end = CopyInWindow(fast.data(), pos, length, distance);
    ASSERT_EQ(end, CopyBytewise(slow.data(), pos, length, distance));
    for (uint32_t i = 0; i < length + 64; i++) {
      uint32_t at = (pos - 32 + i) & kWindowMask;
      ASSERT_EQ(fast[at], slow[at]) << "pos " << pos << " length " << length << " distance "
                                    << distance << " byte " << i;
    }
  }

  std::vector<uint8_t> fast, slow;
  std::mt19937 random;
};

TEST_F(UnpackWindowCopy, EveryLengthAndShortDistanceAtEveryAlignment) {
  for (uint32_t length = 1; length <= kLongestItem; length++) {
    for (uint32_t distance = 1; distance <= 40; distance++) {
      uint32_t pos = 0x200000 + (random() % 4096);
      Check(pos, length, distance);
    }
  }
}

TEST_F(UnpackWindowCopy, LongDistancesOverlapNothing) {
  for (uint32_t length = 1; length <= kLongestItem; length++) {
    for (uint32_t distance : {length - 1, length, length + 1, 255u, 4096u, 0x12345u, 0x3FFFFFu}) {
      if (distance == 0) continue;
      Check(0x100000 + (random() % 4096), length, distance);
    }
  }
}

TEST_F(UnpackWindowCopy, RangesCrossingTheWindowEnd) {
  // Destination crossing the end; source crossing the end; source ahead of the destination
  // (a distance of nearly the whole window); both at once near the start.
  for (uint32_t length = 1; length <= kLongestItem; length += 3) {
    for (uint32_t before = 0; before <= length; before += 1 + length / 16) {
      uint32_t pos = kWindowSize - before;
      for (uint32_t distance : {1u, 3u, 7u, 8u, 15u, 16u, 17u, 300u, kWindowSize - 5, kWindowSize - 200}) {
        Check(pos & kWindowMask, length, distance);
      }
      // The destination near the start, the source behind the window's end.
      Check(before, length, before + 1 + (random() % 300));
    }
  }
}

TEST_F(UnpackWindowCopy, DistanceZeroAndWholeWindowLeaveBytesAsTheyAre) {
  // Neither occurs in a valid stream's first match, but a damaged one may ask for them.
  for (uint32_t length : {1u, 2u, 17u, 260u}) {
    Check(1000, length, 0);
    Check(kWindowSize - 7, length, kWindowSize);
  }
}

}  // namespace
