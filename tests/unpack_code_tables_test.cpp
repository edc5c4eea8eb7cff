#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/LzStreamBuilder.h"
#include "support/MemoryIo.h"
#include "unpack/UnpackEngineState.h"

namespace {

void ExpectSameTable(const HuffmanTable& got, const uint8_t* lengths, int count) {
  HuffmanTable expected;
  expected.Build(lengths, count);
  EXPECT_EQ(got.symbolCount, expected.symbolCount);
  EXPECT_EQ(0, std::memcmp(got.limits, expected.limits, sizeof(got.limits)));
  EXPECT_EQ(0, std::memcmp(got.firstIndex, expected.firstIndex, sizeof(got.firstIndex)));
  EXPECT_EQ(0, std::memcmp(got.symbols, expected.symbols, sizeof(got.symbols)));
}

// Header start: flags, then twenty length-code lengths of 5, so that every length symbol s is
// sent as the five-bit number s.
void PutFiveBitLengthCodes(StreamBitWriter& bits, bool delta) {
  bits.AlignToByte();
  bits.Put(0, 1);
  bits.Put(delta ? 1 : 0, 1);
  for (int i = 0; i < 20; i++) bits.Put(5, 4);
}

struct Engine {
  MemoryIo io;
  UnpackEngineState state{io};
  explicit Engine(std::vector<uint8_t> packed) {
    io.SetPacked(std::move(packed));
    state.ResetState(false);
    EXPECT_TRUE(state.Refill());
  }
  uint32_t ReadBits(int n) { return state.in.ReadBits(n); }
};

}  // namespace

TEST(UnpackCodeTables, PlainThenDeltaThenPlainLengths) {
  uint8_t first[404], second[404];
  StreamBitWriter bits;
  PutFiveBitLengthCodes(bits, false);
  for (int i = 0; i < 404; i++) {
    first[i] = uint8_t((i * 7) % 16);
    bits.Put(first[i], 5);
  }
  PutFiveBitLengthCodes(bits, true);
  for (int i = 0; i < 404; i++) {
    uint32_t delta = (i * 3) % 16;
    second[i] = uint8_t((delta + first[i]) & 15);
    bits.Put(delta, 5);
  }
  PutFiveBitLengthCodes(bits, false);
  for (int i = 0; i < 404; i++) bits.Put(1, 5);
  bits.Put(0x2A5, 10);

  Engine engine(bits.Take());
  UnpackEngineState& state = engine.state;
  ASSERT_TRUE(state.ReadCodeTables());
  EXPECT_EQ(0, std::memcmp(state.prevLengths, first, 404));
  ExpectSameTable(state.mainTable, first, 299);
  ExpectSameTable(state.distanceTable, first + 299, 60);
  ExpectSameTable(state.lowDistanceTable, first + 359, 17);
  ExpectSameTable(state.repeatLengthTable, first + 376, 28);

  ASSERT_TRUE(state.ReadCodeTables());
  EXPECT_EQ(0, std::memcmp(state.prevLengths, second, 404));
  ExpectSameTable(state.mainTable, second, 299);
  ExpectSameTable(state.repeatLengthTable, second + 376, 28);

  ASSERT_TRUE(state.ReadCodeTables());
  for (int i = 0; i < 404; i++) ASSERT_EQ(state.prevLengths[i], 1) << i;
  EXPECT_EQ(engine.ReadBits(10), 0x2A5u);
  EXPECT_TRUE(state.tablesValid);
  EXPECT_EQ(state.blockKind, BlockKind::Lz);
}

// 15 then 0 is the length 15; 15 then Z gives Z + 2 zeros; runs stop at the end of their table;
// a copy before the first length copies a zero.
TEST(UnpackCodeTables, EscapesAndRunsStopAtTheTableEnd) {
  const uint8_t codeLengths[20] = {15, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15};
  std::vector<uint32_t> codes = CanonicalCodes(std::vector<uint8_t>(codeLengths, codeLengths + 20));
  StreamBitWriter bits;
  bits.Put(0, 2);
  bits.Put(15, 4), bits.Put(0, 4);  // length 15
  bits.Put(15, 4), bits.Put(1, 4);  // three zeros
  for (int n = 1; n <= 14; n++) bits.Put(uint32_t(n), 4);
  bits.Put(0, 4);
  bits.Put(15, 4), bits.Put(0, 4);
  auto item = [&](uint32_t symbol) { bits.Put(codes[symbol], codeLengths[symbol]); };
  item(16), bits.Put(0, 3);    // 0..2: copies of nothing, zeros
  item(4);                     // 3: 4
  item(17), bits.Put(9, 7);    // 4..23: 4
  item(0);                     // 24: 0
  item(15);                    // 25: 15
  for (int k = 0; k < 3; k++) item(19), bits.Put(127, 7);  // 26..403: zeros, the last run cut short
  bits.Put(0x1D, 5);

  uint8_t expected[404] = {};
  for (int i = 3; i <= 23; i++) expected[i] = 4;
  expected[25] = 15;

  Engine engine(bits.Take());
  ASSERT_TRUE(engine.state.ReadCodeTables());
  ExpectSameTable(engine.state.lengthCodeTable, codeLengths, 20);
  EXPECT_EQ(0, std::memcmp(engine.state.prevLengths, expected, 404));
  EXPECT_EQ(engine.ReadBits(5), 0x1Du);
}

TEST(UnpackCodeTables, ZeroRunInTheLengthCodesStopsAtTwenty) {
  StreamBitWriter bits;
  bits.Put(0, 2);
  bits.Put(1, 4), bits.Put(1, 4);   // symbols 0 and 1: one bit each
  bits.Put(15, 4), bits.Put(14, 4);  // 16 zeros: 2..17
  bits.Put(15, 4), bits.Put(1, 4);   // three zeros, only 18 and 19 are left
  for (int i = 0; i < 404; i++) bits.Put(i % 3 == 0 ? 1 : 0, 1);
  bits.Put(0x5, 3);

  Engine engine(bits.Take());
  ASSERT_TRUE(engine.state.ReadCodeTables());
  uint8_t codeLengths[20] = {1, 1};
  ExpectSameTable(engine.state.lengthCodeTable, codeLengths, 20);
  for (int i = 0; i < 404; i++) ASSERT_EQ(engine.state.prevLengths[i], i % 3 == 0 ? 1 : 0) << i;
  EXPECT_EQ(engine.ReadBits(3), 0x5u);
}

// A header whose last item ends past the data marks the tables valid but builds nothing and
// keeps the previous lengths; one that runs out earlier changes nothing.
TEST(UnpackCodeTables, HeaderPastTheDataKeepsThePreviousTables) {
  uint8_t first[404];
  StreamBitWriter bits;
  PutFiveBitLengthCodes(bits, false);
  for (int i = 0; i < 404; i++) {
    first[i] = uint8_t(i % 5);
    bits.Put(first[i], 5);
  }
  bits.AlignToByte();
  size_t secondStart = bits.BitCount() / 8;
  PutFiveBitLengthCodes(bits, true);
  // The last item, a zero run of twelve bits, starts in the last bit of a byte: with the data
  // ending after that byte, it starts inside the data and ends two bytes past it. The buffer
  // past the end keeps stale bytes, here the rest of the header.
  int i = 0;
  for (; i < 300 || bits.BitCount() % 8 != 7; i++) bits.Put(2, 5);
  size_t lastByte = bits.BitCount() / 8;
  bits.Put(19, 5), bits.Put(uint32_t(404 - i - 11), 7);
  std::vector<uint8_t> packed = bits.Take();

  for (size_t cut : {lastByte + 1, secondStart + 100}) {
    SCOPED_TRACE(cut);
    Engine engine(packed);
    UnpackEngineState& state = engine.state;
    state.dataEnd = int32_t(cut);
    ASSERT_TRUE(state.ReadCodeTables());
    state.tablesValid = false;
    EXPECT_FALSE(state.ReadCodeTables());
    EXPECT_EQ(state.tablesValid, cut == lastByte + 1);
    EXPECT_EQ(0, std::memcmp(state.prevLengths, first, 404));
    ExpectSameTable(state.mainTable, first, 299);
    ExpectSameTable(state.distanceTable, first + 299, 60);
  }
}

TEST(UnpackCodeTables, ContextModelFlagLeavesTheTablesAlone) {
  Engine engine({0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00});
  UnpackEngineState& state = engine.state;
  state.in.Skip(3);  // the header starts at the next byte boundary
  state.tablesValid = true;
  state.in.bytePos = 4;
  state.in.bitPos = 0;
  // This decoder has no context model: the block cannot start.
  EXPECT_FALSE(state.ReadCodeTables());
  EXPECT_EQ(state.blockKind, BlockKind::Ppm);
  EXPECT_TRUE(state.tablesValid);
}

TEST(UnpackRefill, MovesUnreadBytesAndAsksForWholeBlocks) {
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 31 + (i >> 8));
  MemoryIo io(data);
  io.maxChunk = 1000;  // a pipe that hands out less than it is asked for
  UnpackEngineState state(io);
  ASSERT_TRUE(state.Refill());
  EXPECT_EQ(state.dataEnd, 32768);
  EXPECT_EQ(state.refillMark, 32768 - 30);

  state.in.bytePos = 16384;  // not past the middle: nothing moves, there is no room to fill
  int reads = io.reads;
  ASSERT_TRUE(state.Refill());
  EXPECT_EQ(state.in.bytePos, 16384);
  EXPECT_EQ(state.dataEnd, 32768);
  EXPECT_EQ(io.reads, reads);

  io.maxChunk = SIZE_MAX;
  state.in.bytePos = 20001;
  ASSERT_TRUE(state.Refill());
  EXPECT_EQ(state.in.bytePos, 0);
  EXPECT_EQ(state.dataEnd, 32768 - 20001 + 20000);  // topped up in whole blocks of 16
  EXPECT_EQ(0, std::memcmp(state.in.buffer, data.data() + 20001, size_t(state.dataEnd)));
  EXPECT_FALSE(io.unalignedRequest);

  // Running out of data is no failure until the reader passes the end.
  while (state.dataEnd > 20000) {
    state.in.bytePos = state.dataEnd - 10;
    ASSERT_TRUE(state.Refill());
  }
  EXPECT_EQ(state.dataEnd, 10 + 14480);  // 52768 + 32752 bytes were delivered before
  EXPECT_EQ(0, std::memcmp(state.in.buffer + 10, data.data() + 85520, 14480));
  state.in.bytePos = state.dataEnd;
  EXPECT_TRUE(state.Refill());
  state.in.bytePos = state.dataEnd + 1;
  EXPECT_FALSE(state.Refill());
}

TEST(UnpackRefill, ReadErrorFails) {
  MemoryIo io(std::vector<uint8_t>(5000, 7));
  io.maxChunk = 100;
  io.failAtRead = 1;
  UnpackEngineState state(io);
  EXPECT_FALSE(state.Refill());
  EXPECT_EQ(state.dataEnd, 100);
}
