// The LZ loop's 64-bit reader against the cursor that loads on every peek (the reader of a build
// for size): the same calls on the same random bytes must give the same fields, the same symbols
// and the same position, from every starting bit, for every field width, in every mix of calls
// that stays within the 56 bits one top-up guarantees.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "unpack/BitInput.h"
#include "unpack/HuffmanTable.h"

namespace {

// Byte and bit of the next unconsumed bit.
using Position = std::pair<int32_t, int32_t>;

template <class Bits>
Position Where(const Bits& bits) {
  BitCursor stored;
  bits.StoreTo(stored);
  return {stored.bytePos, stored.bitPos};
}

class UnpackWideBits : public ::testing::Test {
 protected:
  static constexpr int kDataBytes = 4096;

  UnpackWideBits() : bytes(kDataBytes + 64), random(1817) {
    for (uint8_t& b : bytes) b = uint8_t(random());
    // Lengths of a complete code for 299 symbols, with codes of every length up to 15, so
    // that decoding takes the quick lookup and the search.
    std::vector<uint8_t> lengths(HuffmanTable::kMaxSymbols);
    for (int i = 0; i < 15; i++) lengths[i] = uint8_t(i + 1);
    lengths[15] = 15;
    table.Build(lengths.data(), int(lengths.size()));
  }

  // Runs the same random calls on both readers from `bytePos`/`bitPos` until near the end of the
  // data, comparing every result.
  void Compare(int32_t bytePos, int32_t bitPos) {
    BitCursor start;
    start.buffer = bytes.data();
    start.bytePos = bytePos;
    start.bitPos = bitPos;
    BitCursor cursor = start;
    WideBits wide(start);
    ASSERT_EQ(Where(wide), Where(cursor));
    while (cursor.BytePos() < kDataBytes - 16) {
      cursor.TopUp();
      wide.TopUp();
      for (int budget = 56; budget >= 16;) {
        int n = int(random() % 17);
        switch (random() % 4) {
          case 0:
            ASSERT_EQ(wide.Peek16(), cursor.Peek16());
            break;
          case 1:
            wide.Skip(n);
            cursor.Skip(n);
            budget -= n;
            break;
          case 2:
            ASSERT_EQ(wide.ReadBits(n), cursor.ReadBits(n)) << "width " << n;
            budget -= n;
            break;
          default:
            ASSERT_EQ(table.Decode(wide), table.Decode(cursor));
            budget -= 15;
            break;
        }
        ASSERT_EQ(Where(wide), Where(cursor));
        ASSERT_EQ(wide.BytePos(), cursor.BytePos());
      }
    }
  }

  std::vector<uint8_t> bytes;
  std::mt19937 random;
  HuffmanTable table;
};

TEST_F(UnpackWideBits, SameFieldsSymbolsAndPositionsFromEveryStartingBit) {
  for (int32_t bytePos = 0; bytePos < 9; bytePos++) {
    for (int32_t bitPos = 0; bitPos < 8; bitPos++) {
      SCOPED_TRACE(testing::Message() << "start " << bytePos << ":" << bitPos);
      Compare(bytePos, bitPos);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(UnpackWideBits, ZeroWidthFieldsReadZeroAndConsumeNothing) {
  BitCursor start;
  start.buffer = bytes.data();
  start.bitPos = 3;
  WideBits wide(start);
  BitCursor cursor = start;
  wide.TopUp();
  EXPECT_EQ(wide.ReadBits(0), 0u);
  EXPECT_EQ(cursor.ReadBits(0), 0u);
  EXPECT_EQ(Where(wide), (Position{0, 3}));
  EXPECT_EQ(Where(cursor), (Position{0, 3}));
}

}  // namespace
