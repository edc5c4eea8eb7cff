#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/LzStreamBuilder.h"
#include "unpack/BitInput.h"
#include "unpack/HuffmanTable.h"

namespace {

// The table rule written out plainly from its description, sharing no code with HuffmanTable:
// the linear search for the length and the symbol index with its fallback to entry 0.
struct Decoded {
  uint32_t symbol;
  int length;
  bool operator==(const Decoded& other) const {
    return symbol == other.symbol && length == other.length;
  }
};

class ReferenceTable {
 public:
  explicit ReferenceTable(const std::vector<uint8_t>& lengths) : symbols_(lengths.size(), 0) {
    uint32_t count[16] = {};
    for (uint8_t length : lengths) count[length & 15]++;
    count[0] = 0;
    uint32_t code = 0;
    for (int n = 1; n < 16; n++) {
      code = 2 * (code + count[n]);
      limits_[n] = std::min<uint32_t>(code << (15 - n), 0xFFFF);
      first_[n] = first_[n - 1] + count[n - 1];
    }
    uint32_t next[16];
    std::copy(first_, first_ + 16, next);
    for (size_t i = 0; i < lengths.size(); i++)
      if (lengths[i] & 15) symbols_[next[lengths[i] & 15]++] = uint32_t(i);
  }

  Decoded Decode(uint32_t peeked) const {
    uint32_t v = peeked & 0xFFFE;
    int n = 15;
    for (int k = 1; k <= 14; k++) {
      if (v < limits_[k]) {
        n = k;
        break;
      }
    }
    uint32_t index = first_[n] + ((v - limits_[n - 1]) >> (16 - n));
    if (index >= symbols_.size()) index = 0;
    return {symbols_[index], n};
  }

 private:
  uint32_t limits_[16] = {}, first_[16] = {};
  std::vector<uint32_t> symbols_;
};

// Places `peeked` as the next 16 bits of the input, at bit offset `bitPos`.
void Place(BitInput& in, uint32_t peeked, int bitPos) {
  uint32_t bits = peeked << (8 - bitPos);
  in.buffer[0] = uint8_t(bits >> 16);
  in.buffer[1] = uint8_t(bits >> 8);
  in.buffer[2] = uint8_t(bits);
  in.bytePos = 0;
  in.bitPos = bitPos;
}

Decoded FastDecode(const HuffmanTable& table, BitInput& in, uint32_t peeked, int bitPos) {
  Place(in, peeked, bitPos);
  uint32_t symbol = table.Decode(in);
  return {symbol, in.bytePos * 8 + in.bitPos - bitPos};
}

// Every 16-bit value decodes alike through the quick path, the search and the plain rule.
void ExpectAllCodesAgree(const std::vector<uint8_t>& lengths) {
  HuffmanTable table;
  table.Build(lengths.data(), int(lengths.size()));
  ReferenceTable reference(lengths);
  BitInput in;
  for (uint32_t v = 0; v < 0x10000; v++) {
    Decoded expected = reference.Decode(v);
    int length = 0;
    Decoded searched{table.Lookup(v, &length), length};
    Decoded fast = FastDecode(table, in, v, int(v % 8));
    ASSERT_EQ(expected, searched) << "value " << v;
    ASSERT_EQ(expected, fast) << "value " << v;
  }
}

}  // namespace

TEST(HuffmanTable, CanonicalCodesDecodeToTheirSymbols) {
  // Lengths 2,1,3,3: symbol 1 is "0", symbol 0 "10", symbol 2 "110", symbol 3 "111".
  std::vector<uint8_t> lengths = {2, 1, 3, 3};
  HuffmanTable table;
  table.Build(lengths.data(), 4);
  BitInput in;
  struct Case {
    uint32_t peeked;
    uint32_t symbol;
    int length;
  } cases[] = {{0x0000, 1, 1}, {0x7FFF, 1, 1}, {0x8000, 0, 2}, {0xBFFF, 0, 2},
               {0xC000, 2, 3}, {0xDFFF, 2, 3}, {0xE000, 3, 3}, {0xFFFF, 3, 3}};
  for (const Case& c : cases) {
    Decoded got = FastDecode(table, in, c.peeked, 3);
    EXPECT_EQ(got.symbol, c.symbol) << std::hex << c.peeked;
    EXPECT_EQ(got.length, c.length) << std::hex << c.peeked;
  }
}

TEST(HuffmanTable, OddTablesFollowTheFixedRules) {
  BitInput in;
  HuffmanTable table;
  // All lengths zero: every code is symbol 0 and takes 15 bits.
  std::vector<uint8_t> none(299, 0);
  table.Build(none.data(), 299);
  for (uint32_t v : {0x0000u, 0x1234u, 0x8000u, 0xFFFFu}) {
    Decoded got = FastDecode(table, in, v, 0);
    EXPECT_EQ(got.symbol, 0u);
    EXPECT_EQ(got.length, 15);
  }
  // Incomplete: one code "0" for symbol 1. Everything starting with 1 runs to length 15; small
  // indexes land on the cleared rest of the table (symbol 0), larger ones fall back to entry 0.
  std::vector<uint8_t> single = {0, 1, 0};
  table.Build(single.data(), 3);
  EXPECT_EQ(FastDecode(table, in, 0x7FFF, 0), (Decoded{1, 1}));
  EXPECT_EQ(FastDecode(table, in, 0x8000, 0), (Decoded{0, 15}));
  EXPECT_EQ(FastDecode(table, in, 0x8002, 0), (Decoded{0, 15}));
  EXPECT_EQ(FastDecode(table, in, 0x8004, 0), (Decoded{1, 15}));
  EXPECT_EQ(FastDecode(table, in, 0xFFFF, 0), (Decoded{1, 15}));
  // Over-subscribed: three one-bit codes. The limit is capped, so every value has length 1 and
  // the third symbol is unreachable.
  std::vector<uint8_t> over = {1, 1, 1};
  table.Build(over.data(), 3);
  EXPECT_EQ(table.limits[1], 0xFFFFu);
  EXPECT_EQ(FastDecode(table, in, 0x0000, 0), (Decoded{0, 1}));
  EXPECT_EQ(FastDecode(table, in, 0xFFFF, 0), (Decoded{1, 1}));
  // All sixteen peeked bits set with no code shorter than 15 that covers them.
  std::vector<uint8_t> deep = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  table.Build(deep.data(), 16);
  EXPECT_EQ(FastDecode(table, in, 0xFFFF, 0), (Decoded{15, 15}));
  EXPECT_EQ(FastDecode(table, in, 0xFFFC, 0), (Decoded{14, 15}));
}

TEST(HuffmanTable, OnlyTheLowFourBitsOfALengthCount) {
  std::vector<uint8_t> lengths = {0x11, 0x21};  // both length 1
  HuffmanTable table;
  table.Build(lengths.data(), 2);
  BitInput in;
  EXPECT_EQ(FastDecode(table, in, 0x8000, 0), (Decoded{1, 1}));
}

// The quick lookup must equal the search on every code of every kind of table, including the
// malformed ones a corrupt header produces.
TEST(HuffmanTable, QuickLookupMatchesTheSearchOnRandomTables) {
  std::mt19937 random(20260101);
  const int sizes[] = {299, 60, 17, 28, 20, 1, 2};
  for (int round = 0; round < 60; round++) {
    int size = sizes[round % 7];
    std::vector<uint8_t> lengths(static_cast<size_t>(size), 0);
    switch (round % 4) {
      case 0:  // any lengths at all: mostly over-subscribed
        for (uint8_t& length : lengths) length = uint8_t(random() % 16);
        break;
      case 1:  // sparse long codes: mostly incomplete
        for (uint8_t& length : lengths) length = random() % 4 == 0 ? uint8_t(8 + random() % 8) : 0;
        break;
      case 2: {  // a complete code from skewed frequencies
        std::vector<uint64_t> frequencies(static_cast<size_t>(size));
        for (uint64_t& f : frequencies) f = random() % 3 == 0 ? 0 : 1 + (random() % 1000) * (random() % 1000);
        lengths = LimitedCodeLengths(frequencies, 15);
        break;
      }
      case 3:  // a complete code with one code removed: incomplete by one leaf
        std::vector<uint64_t> frequencies(static_cast<size_t>(size));
        for (uint64_t& f : frequencies) f = 1 + random() % 50;
        lengths = LimitedCodeLengths(frequencies, 15);
        lengths[random() % lengths.size()] = 0;
        break;
    }
    SCOPED_TRACE(round);
    ExpectAllCodesAgree(lengths);
  }
}

TEST(HuffmanTable, BuilderCodesRoundTrip) {
  std::mt19937 random(7);
  std::vector<uint64_t> frequencies(299);
  for (uint64_t& f : frequencies) f = random() % 5 == 0 ? 0 : 1 + random() % 100000;
  frequencies[0] = 1;  // very rare: a long code
  std::vector<uint8_t> lengths = LimitedCodeLengths(frequencies, 15);
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  HuffmanTable table;
  table.Build(lengths.data(), 299);
  BitInput in;
  for (uint32_t symbol = 0; symbol < 299; symbol++) {
    if (lengths[symbol] == 0) continue;
    ASSERT_LE(lengths[symbol], 15);
    uint32_t peeked = codes[symbol] << (16 - lengths[symbol]);
    EXPECT_EQ(FastDecode(table, in, peeked, 5), (Decoded{symbol, lengths[symbol]}));
  }
}

TEST(BitInput, PeekAndSkipAcrossBytes) {
  BitInput in;
  const uint8_t bytes[] = {0xA5, 0x3C, 0xF0, 0x0F};
  std::copy(bytes, bytes + 4, in.buffer);
  EXPECT_EQ(in.Peek16(), 0xA53Cu);
  in.Skip(3);
  EXPECT_EQ(in.Peek16(), 0x29E7u);  // 0xA53CF0 << 3, top 16 bits
  EXPECT_EQ(in.ReadBits(7), 0x14u);  // 0010100
  EXPECT_EQ(in.bytePos, 1);
  EXPECT_EQ(in.bitPos, 2);
  in.Skip(16);
  EXPECT_EQ(in.bytePos, 3);
  EXPECT_EQ(in.bitPos, 2);
  EXPECT_EQ(in.ReadBits(6), 0x0Fu);
  in.AlignToByte();
  EXPECT_EQ(in.bytePos, 4);
  EXPECT_EQ(in.bitPos, 0);
  in.AlignToByte();
  EXPECT_EQ(in.bytePos, 4);
}
