// The encoder's bit output and code construction against the unpacker's own Huffman tables.
#include <gtest/gtest.h>

#include <cstring>
#include <queue>
#include <vector>

#include "encode/BitWriter.h"
#include "encode/HuffmanBuilder.h"
#include "unpack/BitInput.h"
#include "unpack/HuffmanTable.h"

namespace {

// Total cost of an unrestricted Huffman code: the sum of all merged weights.
uint64_t ReferenceHuffmanCost(const std::vector<uint32_t>& freq) {
  // std::greater turns the queue into a min-heap, so top() gives the lightest weight left. Unused
  // symbols stay out, as they get no code.
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> heap;
  for (uint32_t f : freq) {
    if (f != 0) heap.push(f);
  }
  // A lone symbol still needs a one-bit code, so its cost is its weight: {0, 0, 5, 0} gives 5,
  // where the merge loop would give 0.
  if (heap.size() == 1) return heap.top();
  uint64_t cost = 0;
  while (heap.size() > 1) {
    uint64_t a = heap.top();
    heap.pop();
    uint64_t b = heap.top();
    heap.pop();
    // A merge puts every symbol below it one bit deeper, which costs the merged weight once more.
    // For {3, 900} the only merge gives 903, one bit per occurrence.
    cost += a + b;
    heap.push(a + b);
  }
  return cost;
}

struct LengthCase {
  const char* name;
  std::vector<uint32_t> freq;
};

std::vector<LengthCase> LengthCases() {
  std::vector<LengthCase> cases;
  cases.push_back({"one used symbol", {0, 0, 5, 0}});
  cases.push_back({"two used symbols", {3, 0, 0, 900}});
  cases.push_back({"uniform 299", std::vector<uint32_t>(299, 7)});
  // Fibonacci weights need codes of length n - 1 without a limit: far beyond 15.
  std::vector<uint32_t> fib(40);
  // The last of the 40 terms is 102334155, so the weights stay within 32 bits.
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
  cases.push_back({"fibonacci 40", fib});
  std::vector<uint32_t> skewed(299, 0);
  // Indexes 32 and 101 are not multiples of 3, so the two heavy symbols join the 100 rare ones and
  // replace none of them.
  for (int i = 0; i < 299; i += 3) skewed[i] = 1;
  skewed[32] = 1u << 30;
  skewed[101] = 1u << 20;
  cases.push_back({"one dominant symbol among many rare ones", skewed});
  std::vector<uint32_t> geometric(60);
  for (int i = 0; i < 60; ++i) geometric[i] = 1u << (i / 2);
  cases.push_back({"geometric 60", geometric});
  return cases;
}

}  // namespace

TEST(LzEncHuffman, LengthsAreLimitedCompleteAndOptimal) {
  for (const LengthCase& c : LengthCases()) {
    SCOPED_TRACE(c.name);
    int count = static_cast<int>(c.freq.size());
    std::vector<uint8_t> lengths(count);
    BuildCodeLengths(c.freq.data(), count, 15, lengths.data());
    int used = 0;
    uint64_t kraft = 0;  // in units of 2^-15
    uint64_t cost = 0;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(c.freq[i] == 0, lengths[i] == 0) << "symbol " << i;
      EXPECT_LE(lengths[i], 15);
      if (lengths[i] == 0) continue;
      ++used;
      // A code of length n takes up 2^(15-n) of the 2^15 possible 15-bit patterns. Two codes of
      // length 1 add 16384 each and fill the space exactly.
      kraft += 1u << (15 - lengths[i]);
      cost += uint64_t{c.freq[i]} * lengths[i];
    }
    // A single one-bit code leaves half the code space unused, so the completeness check below
    // cannot apply to it.
    if (used == 1) {
      EXPECT_EQ(kraft, 1u << 14);  // the single code "0"
      continue;
    }
    EXPECT_EQ(kraft, 1u << 15) << "the code must be complete";
    uint64_t reference = ReferenceHuffmanCost(c.freq);
    EXPECT_GE(cost, reference);
    // Where a plain Huffman code fits in 15 bits, the limit must cost nothing.
    std::vector<uint8_t> loose(count);
    // Fibonacci 40 would exceed even this limit, but that does no harm: the result only tells
    // whether some code grows past 15 bits.
    BuildCodeLengths(c.freq.data(), count, 32, loose.data());
    uint8_t longest = 0;
    for (uint8_t l : loose) longest = l > longest ? l : longest;
    if (longest <= 15) {
      EXPECT_EQ(cost, reference);
    }
  }
}

TEST(LzEncHuffman, CanonicalCodesDecodeWithTheUnpackerTable) {
  for (const LengthCase& c : LengthCases()) {
    SCOPED_TRACE(c.name);
    int count = static_cast<int>(c.freq.size());
    std::vector<uint8_t> lengths(count);
    std::vector<uint16_t> codes(count);
    BuildCodeLengths(c.freq.data(), count, 15, lengths.data());
    BuildCanonicalCodes(lengths.data(), count, codes.data());
    HuffmanTable table;
    // The table sees only the lengths, so decoding works only if both sides assign the same
    // canonical codes to them.
    table.Build(lengths.data(), count);

    // Every used symbol, twice, in a scrambled order, with a few raw bits between.
    std::vector<int> order;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < count; ++i) {
        // 37 shares no factor with any of the symbol counts used here, so each round visits every
        // symbol exactly once. With 4 symbols the rounds run 0, 1, 2, 3 and 3, 0, 1, 2.
        int s = (i * 37 + round * 11) % count;
        if (lengths[s] != 0) order.push_back(s);
      }
    }
    BitWriter out;
    for (size_t k = 0; k < order.size(); ++k) {
      out.Put(codes[order[k]], lengths[order[k]]);
      out.Put(static_cast<uint32_t>(k % 8), 3);
    }
    out.AlignToByte();
    BitInput in;
    // The whole stream is copied into the buffer at once with no refill, so it must fit before the
    // memcpy runs.
    ASSERT_LT(out.Bytes().size(), static_cast<size_t>(BitInput::kBufferSize));
    std::memcpy(in.buffer, out.Bytes().data(), out.Bytes().size());
    for (size_t k = 0; k < order.size(); ++k) {
      ASSERT_EQ(table.Decode(in), static_cast<uint32_t>(order[k])) << "item " << k;
      ASSERT_EQ(in.ReadBits(3), k % 8);
    }
  }
}

TEST(LzEncBitWriter, WritesMostSignificantBitFirstAndPadsWithZeros) {
  BitWriter out;
  out.Put(1, 1);
  out.Put(0, 2);
  out.Put(0x1F, 5);        // completes 1001 1111
  // These fill the second and third bytes and the top two bits of the fourth, which padding turns
  // into 0xC0.
  out.Put(0x3FFFF, 18);    // 18 ones
  // A zero-width write must add nothing: the count stays at 1 + 2 + 5 + 18 = 26.
  out.Put(0, 0);
  EXPECT_FALSE(out.Aligned());
  EXPECT_EQ(out.BitCount(), 26u);
  out.AlignToByte();
  EXPECT_TRUE(out.Aligned());
  ASSERT_EQ(out.Bytes().size(), 4u);
  EXPECT_EQ(out.Bytes()[0], 0x9F);
  EXPECT_EQ(out.Bytes()[1], 0xFF);
  EXPECT_EQ(out.Bytes()[2], 0xFF);
  EXPECT_EQ(out.Bytes()[3], 0xC0);
  // After the drop, new output starts again at index 0.
  out.DropBytes();
  out.Put(0xABCD, 16);
  ASSERT_EQ(out.Bytes().size(), 2u);
  EXPECT_EQ(out.Bytes()[0], 0xAB);
  EXPECT_EQ(out.Bytes()[1], 0xCD);
}
