// Damaged and hostile input: the decoder stops or clips, and never touches memory outside its
// buffers (the sanitizer build runs these).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/LzStreamBuilder.h"
#include "support/MemoryIo.h"
#include "unpack/UnpackEngine.h"

namespace {

bool IsPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& whole) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

LzStreamBuilder::File SmallEntry(uint32_t seed, int items) {
  LzStreamBuilder builder;
  std::mt19937 random(seed);
  builder.BeginFile(false);
  for (int i = 0; i < items; i++) {
    if (builder.StreamSize() < 50 || random() % 3 == 0)
      builder.Literal(uint8_t('a' + random() % 6));
    else if (random() % 2)
      builder.Match(3 + random() % 40, 1 + random() % uint32_t(builder.StreamSize()));
    else if (builder.RepeatDistances()[3] != 0)  // no stale distances: the engine is reused
      builder.RepeatMatch(int(random() % 4), 2 + random() % 30);
    else
      builder.ShortMatch(1 + random() % 50);
    if (i == items / 2) builder.NewTables({true, true, {}});
  }
  builder.EndFile();
  return builder.Finish()[0];
}

}  // namespace

// Every prefix of a valid entry: whatever comes out stays within the expected size.
TEST(UnpackBadInput, TruncatedAtEveryByte) {
  LzStreamBuilder::File entry = SmallEntry(3, 600);
  MemoryIo io;
  UnpackEngine engine(io);
  for (size_t cut = 0; cut <= entry.packed.size(); cut++) {
    io.SetPacked(std::vector<uint8_t>(entry.packed.begin(), entry.packed.begin() + long(cut)));
    io.output.clear();
    engine.SetExpectedSize(entry.expected.size());
    engine.Unpack(29, false);
    ASSERT_LE(io.output.size(), entry.expected.size()) << cut;
    if (cut == entry.packed.size()) {
      EXPECT_EQ(io.output, entry.expected);
    }
  }
}

// A read error stops decoding; what was decoded before it is still handed out.
TEST(UnpackBadInput, ReadErrorStopsAndFlushes) {
  LzStreamBuilder builder;
  std::mt19937 random(11);
  builder.BeginFile(false);
  for (int i = 0; i < 150000; i++) builder.Literal(uint8_t(random()));
  builder.EndFile();
  LzStreamBuilder::File entry = builder.Finish()[0];
  ASSERT_GT(entry.packed.size(), 3 * 32768u);

  for (int failing : {0, 1, 3}) {
    MemoryIo io(entry.packed);
    io.failAtRead = failing;
    UnpackEngine engine(io);
    engine.SetExpectedSize(entry.expected.size());
    engine.Unpack(29, false);
    EXPECT_TRUE(IsPrefix(io.output, entry.expected)) << failing;
    EXPECT_LT(io.output.size(), entry.expected.size()) << failing;
    if (failing == 0) {
      EXPECT_TRUE(io.output.empty());
    }
    if (failing == 3) {
      EXPECT_GT(io.output.size(), 32768u);
    }
  }
}

// Output past the expected size is clipped; a window flush that goes past it ends the entry
// at once.
TEST(UnpackBadInput, OutputClippedAtTheExpectedSize) {
  LzStreamBuilder builder;
  std::mt19937 random(12);
  builder.BeginFile(false);
  for (int i = 0; i < 5000; i++) builder.Literal(uint8_t(random()));
  while (builder.StreamSize() < 0x400000 + 0x100000) builder.Match(258, 1 + random() % 4000);
  builder.EndFile();
  LzStreamBuilder::File entry = builder.Finish()[0];

  MemoryIo io(entry.packed);
  UnpackEngine engine(io);
  for (uint64_t size : {uint64_t(0), uint64_t(1), uint64_t(1000), uint64_t(0x400000 - 1),
                        uint64_t(0x400000 + 5), uint64_t(entry.expected.size() + 1000)}) {
    io.SetPacked(entry.packed);
    io.output.clear();
    io.writes = 0;
    engine.SetExpectedSize(size);
    engine.Unpack(29, false);
    size_t expectedOut = std::min<size_t>(size, entry.expected.size());
    ASSERT_EQ(io.output.size(), expectedOut) << size;
    EXPECT_TRUE(IsPrefix(io.output, entry.expected)) << size;
    if (size < 0x300000) {
      EXPECT_LE(io.writes, 1u) << size;  // stopped at the first flush
    }
  }
}

// A filter definition or a context-model block ends the entry here; what came before is kept.
TEST(UnpackBadInput, UnsupportedBlocksEndTheEntry) {
  for (int kind = 0; kind < 3; kind++) {
    LzStreamBuilder builder;
    builder.BeginFile(false);
    builder.Literals("before", 6);
    builder.Match(12, 6);
    if (kind == 0) {
      builder.RawSymbol(257);
    } else {
      builder.RawSymbol(256);
      builder.RawBits(kind == 1 ? 1 : 0, 1);           // new tables in this entry / entry ends
      if (kind == 2) builder.RawBits(0, 1);
      builder.RawBits(0x80, 8, true);                   // context-model block header
    }
    builder.Literals("after", 5);
    builder.EndFile();
    LzStreamBuilder::File entry = builder.Finish()[0];
    std::vector<std::vector<uint8_t>> out = UnpackEntries({entry});
    EXPECT_EQ(std::string(out[0].begin(), out[0].end()), "beforebeforebefore") << kind;
  }

  // An entry that starts with a context-model block produces nothing.
  MemoryIo io({0x80, 0x00, 0x00, 0x00});
  UnpackEngine engine(io);
  engine.SetExpectedSize(100);
  engine.Unpack(29, false);
  EXPECT_TRUE(io.output.empty());
}

// Random bytes as packed data, solid and not, in one engine: output stays within the size.
TEST(UnpackBadInput, RandomBytesStayInBounds) {
  std::mt19937 random(2024);
  MemoryIo io;
  UnpackEngine engine(io);
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> packed(random() % 3000);
    for (uint8_t& byte : packed) byte = uint8_t(random());
    // Mostly plain LZ headers, so that decoding gets past the first block header.
    if (!packed.empty() && round % 4 != 0) packed[0] &= 0x3F;
    io.SetPacked(packed);
    io.output.clear();
    uint64_t size = random() % 100000;
    engine.SetExpectedSize(size);
    engine.Unpack(round % 2 ? 29 : 36, round % 3 != 0);
    ASSERT_LE(io.output.size(), size) << round;
  }
}
