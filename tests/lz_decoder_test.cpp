// LZ streams from the test-side builder, decoded and compared with what their symbols mean.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/LzStreamBuilder.h"

namespace {

typedef std::vector<LzStreamBuilder::File> Files;

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected,
                                     const std::vector<uint8_t>& got) {
  size_t common = std::min(expected.size(), got.size());
  for (size_t i = 0; i < common; i++) {
    if (expected[i] != got[i])
      return ::testing::AssertionFailure() << "first difference at byte " << i << " of "
                                           << expected.size();
  }
  if (expected.size() != got.size())
    return ::testing::AssertionFailure() << "size " << got.size() << ", expected "
                                         << expected.size();
  return ::testing::AssertionSuccess();
}

void ExpectDecodes(const Files& files, int version = 29, size_t maxChunk = SIZE_MAX) {
  std::vector<std::vector<uint8_t>> outputs = UnpackEntries(files, version, maxChunk);
  ASSERT_EQ(outputs.size(), files.size());
  for (size_t i = 0; i < files.size(); i++)
    EXPECT_TRUE(SameBytes(files[i].expected, outputs[i])) << "entry " << i;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The distance of a long match (slot 10 or above, distances from 33) near `approx` whose low digit is `low`.
uint32_t WithLowDigit(uint32_t approx, uint32_t low) { return ((approx - 1) & ~15u) + low + 1; }

// A random mix of every kind of item, referring only to bytes already produced.
void AddRandomItems(LzStreamBuilder& builder, std::mt19937& random, int count, uint32_t maxDistance) {
  for (int n = 0; n < count; n++) {
    uint32_t produced = uint32_t(builder.StreamSize());
    uint32_t reach = std::min<uint32_t>(produced, maxDistance);
    uint32_t kind = random() % 10;
    if (reach < 300 || kind < 3) {
      builder.Literal(uint8_t(random()));
    } else if (kind < 6) {
      uint32_t distance = 1 + random() % reach;
      uint32_t bonus = distance >= 0x40000 ? 2 : distance >= 0x2000 ? 1 : 0;
      uint32_t length = 3 + bonus + random() % 256;
      bool longSlot = distance > 32;
      if (longSlot && builder.LowDigitRepeatLeft() > 0)
        distance = WithLowDigit(std::max<uint32_t>(distance, 33), builder.PrevLowDigit());
      bool repeatLow = longSlot && builder.LowDigitRepeatLeft() == 0 && random() % 8 == 0;
      if (repeatLow) distance = WithLowDigit(std::max<uint32_t>(distance, 33), builder.PrevLowDigit());
      if (distance > produced) distance -= 16;
      builder.Match(length, distance, repeatLow);
    } else if (kind < 8) {
      // Only distances of this stream: a fresh stream's unused ones point at stale window bytes.
      int k = int(random() % 4);
      if (builder.RepeatDistances()[k] == 0) k = 0;
      if (builder.RepeatDistances()[k] == 0) continue;
      builder.RepeatMatch(k, 2 + random() % 256);
    } else if (kind < 9) {
      builder.ShortMatch(1 + random() % 256);
    } else {
      builder.LastMatch();
    }
  }
}

}  // namespace

TEST(LzDecoder, LiteralsAndOverlappingMatch) {
  LzStreamBuilder builder;
  builder.BeginFile(false);
  builder.Literals("abcdef", 6);
  builder.Match(10, 6);
  builder.Match(5, 1);
  builder.EndFile();
  Files files = builder.Finish();
  EXPECT_EQ(Text(files[0].expected), "abcdefabcdefabcdddddd");
  ExpectDecodes(files);
}

// Symbols 259..262 move only the entries above the chosen distance; 258 repeats the last match
// whatever kind it was.
TEST(LzDecoder, RepeatDistancesRotateAndLastMatchRepeats) {
  LzStreamBuilder builder;
  builder.BeginFile(false);
  builder.Literals("ABCDEFGHIJKLMNOP", 16);
  builder.ShortMatch(10);       // GH, distances 10
  builder.ShortMatch(9);        // JK, 9 10
  builder.ShortMatch(7);        // NO, 7 9 10
  builder.ShortMatch(5);        // HJ, 5 7 9 10
  builder.RepeatMatch(2, 2);    // 9: PG, 9 5 7 10
  builder.RepeatMatch(1, 2);    // 5: OH, 5 9 7 10
  builder.RepeatMatch(3, 2);    // 10: JK, 10 5 9 7
  builder.RepeatMatch(3, 3);    // 7: JPG, 7 10 5 9
  builder.LastMatch();          // 7 again: OHJ
  builder.EndFile();
  Files files = builder.Finish();
  EXPECT_EQ(Text(files[0].expected), "ABCDEFGHIJKLMNOPGHJKNOHJPGOHJKJPGOHJ");
  ExpectDecodes(files);
}

TEST(LzDecoder, EverySymbolKindWithEverySlotAndChunking) {
  LzStreamBuilder builder;
  std::mt19937 random(1234);
  builder.BeginFile(false);
  for (int i = 0; i < 400; i++) builder.Literal(uint8_t(random()));
  for (uint32_t length = 3; length <= 258; length++) builder.Match(length, 1 + random() % 300);
  for (uint32_t length = 2; length <= 257; length++) builder.RepeatMatch(int(length % 4), length);
  const uint32_t shortEdges[] = {1, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 192, 193, 256};
  for (uint32_t distance : shortEdges) builder.ShortMatch(distance);
  builder.LastMatch();
  AddRandomItems(builder, random, 3000, 0xFFFF);
  builder.NewTables({true, false, {}});
  AddRandomItems(builder, random, 3000, 0xFFFF);
  builder.NewTables({false, true, {}});
  AddRandomItems(builder, random, 3000, 0xFFFF);
  builder.EndFile();
  Files files = builder.Finish();
  for (int version : {29, 36}) {
    for (size_t chunk : {size_t(SIZE_MAX), size_t(1), size_t(17), size_t(4000)}) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", chunk " << chunk);
      ExpectDecodes(files, version, chunk);
    }
  }
}

// The first and last distance of every slot, up to the full window of 0x400000; the stream
// passes the window size, so the window wraps, matches read across its end, and the output is
// handed out several times.
TEST(LzDecoder, EveryDistanceSlotUpToTheWindowEdge) {
  std::vector<uint32_t> edges;
  uint32_t base = 0;
  for (int slot = 0; slot < 60; slot++) {
    int bits = slot < 4 ? 0 : slot < 34 ? (slot - 4) / 2 + 1 : slot < 48 ? 16 : 18;
    edges.push_back(base + 1);
    edges.push_back(base + (1u << bits));
    base += 1u << bits;
  }
  ASSERT_EQ(edges.back(), 0x400000u);

  LzStreamBuilder builder;
  std::mt19937 random(99);
  builder.BeginFile(false);
  for (int i = 0; i < 4096; i++) builder.Literal(uint8_t(random()));
  size_t next = 0;
  while (builder.StreamSize() < 0x400000 + 0x30000) {
    while (next < edges.size() && edges[next] <= builder.StreamSize()) {
      uint32_t distance = edges[next++];
      if (distance > 32 && builder.LowDigitRepeatLeft() > 0) {
        builder.ShortMatch(1 + random() % 256);  // no long match until the repeat count ends
        continue;
      }
      uint32_t bonus = distance >= 0x40000 ? 2 : distance >= 0x2000 ? 1 : 0;
      builder.Match(3 + bonus + random() % 256, distance);
    }
    for (int i = 0; i < 6; i++) builder.Literal(uint8_t(random()));
    uint32_t distance = 1 + random() % uint32_t(std::min<size_t>(builder.StreamSize(), 0x400000));
    if (distance > 32 && builder.LowDigitRepeatLeft() > 0)
      distance = WithLowDigit(std::max<uint32_t>(distance, 33), builder.PrevLowDigit());
    if (distance > builder.StreamSize()) distance -= 16;
    builder.Match(200 + (distance >= 0x2000) + (distance >= 0x40000), distance);
  }
  ASSERT_EQ(next, edges.size());
  builder.EndFile();
  ExpectDecodes(builder.Finish());
}

TEST(LzDecoder, LengthBonusStartsAt0x2000And0x40000) {
  LzStreamBuilder builder;
  std::mt19937 random(5);
  builder.BeginFile(false);
  for (int i = 0; i < 0x40100; i++) builder.Literal(uint8_t(random()));
  builder.Match(3, 0x1FFF);
  builder.Match(258, 0x1FFF);
  builder.Match(4, 0x2000);
  builder.Match(259, 0x2000);
  builder.Match(259, 0x3FFFF);
  builder.Match(5, 0x40000);
  builder.Match(260, 0x40000);
  builder.RepeatMatch(0, 2);  // no bonus for repeated distances
  builder.LastMatch();
  builder.EndFile();
  ExpectDecodes(builder.Finish());
}

// Code 16 makes this match and the next fifteen long ones reuse the low digit; slots below 10 do
// not count; a new block header resets the count and the digit to 0.
TEST(LzDecoder, LowDigitRepeatCode) {
  LzStreamBuilder builder;
  std::mt19937 random(8);
  builder.BeginFile(false);
  for (int i = 0; i < 5000; i++) builder.Literal(uint8_t(random()));
  builder.Match(10, WithLowDigit(3000, 5));
  builder.Match(11, WithLowDigit(40, 5), true);
  EXPECT_EQ(builder.LowDigitRepeatLeft(), 15);
  for (int i = 0; i < 15; i++) {
    builder.Match(4 + i, 1 + i % 32);  // slots 0..9: no low digit
    builder.Match(12 + i, WithLowDigit(i % 2 ? 40 : 4000 + 64 * i, 5));  // slot 10 and up
  }
  EXPECT_EQ(builder.LowDigitRepeatLeft(), 0);
  builder.Match(20, WithLowDigit(2000, 9));  // reads a digit again
  builder.Match(20, WithLowDigit(1500, 9), true);
  builder.Match(21, WithLowDigit(1200, 9));
  builder.NewTables({true, true, {}});
  EXPECT_EQ(builder.LowDigitRepeatLeft(), 0);
  EXPECT_EQ(builder.PrevLowDigit(), 0u);
  builder.Match(30, WithLowDigit(1000, 0), true);
  builder.Match(30, WithLowDigit(3000, 0));
  builder.EndFile();
  ExpectDecodes(builder.Finish());
}

TEST(LzDecoder, LastMatchBeforeAnyMatchDoesNothing) {
  LzStreamBuilder builder;
  builder.BeginFile(false);
  builder.LastMatch();
  builder.Literals("xyz", 3);
  builder.Match(6, 3);
  builder.EndFile();
  builder.BeginFile(false);  // a new stream forgets the last match
  builder.LastMatch();
  builder.Literals("q", 1);
  builder.EndFile();
  Files files = builder.Finish();
  EXPECT_EQ(Text(files[0].expected), "xyzxyzxyz");
  EXPECT_EQ(Text(files[1].expected), "q");
  ExpectDecodes(files);
}

// Solid entries continue the window, the distances and the tables; an entry that ends with bit
// 14 set makes the next begin with a header, which may be sent as differences.
TEST(LzDecoder, SolidEntriesContinueTheStream) {
  LzStreamBuilder builder;
  std::mt19937 random(77);
  builder.BeginFile(false);
  AddRandomItems(builder, random, 2000, 100000);
  builder.EndFile(false);
  builder.BeginFile(true);  // same tables, no header
  builder.LastMatch();
  builder.RepeatMatch(2, 40);
  AddRandomItems(builder, random, 2000, 100000);
  builder.EndFile(true);
  builder.BeginFile(true, {true, true, {}});  // header, as differences to the last one
  builder.Match(100, uint32_t(builder.StreamSize() - 10));  // back into the first entry
  AddRandomItems(builder, random, 2000, 100000);
  builder.NewTables();
  AddRandomItems(builder, random, 500, 100000);
  builder.EndFile(false);
  builder.BeginFile(true);
  AddRandomItems(builder, random, 500, 100000);
  builder.EndFile(false);
  builder.BeginFile(false);  // a fresh stream in the same engine
  AddRandomItems(builder, random, 1000, 100000);
  builder.EndFile(false);
  Files files = builder.Finish();
  ASSERT_EQ(files.size(), 5u);
  ExpectDecodes(files);
  ExpectDecodes(files, 36, 16);
}

TEST(LzDecoder, OtherVersionsProduceNothing) {
  LzStreamBuilder builder;
  builder.BeginFile(false);
  builder.Literals("data", 4);
  builder.EndFile();
  Files files = builder.Finish();
  for (int version : {0, 20, 26, 28, 30, 35, 37, 50}) {
    std::vector<std::vector<uint8_t>> outputs = UnpackEntries(files, version);
    EXPECT_TRUE(outputs[0].empty()) << version;
  }
}

// Filling the window up to exactly 260 free positions and then writing a 260-byte match must
// not make the decoder take the full window for an empty one.
TEST(LzDecoder, MatchThatFillsTheWindowToTheUnwrittenByte) {
  for (uint32_t gap : {260u, 261u, 287u, 288u, 289u}) {
    SCOPED_TRACE(gap);
    LzStreamBuilder builder;
    std::mt19937 random(gap);
    builder.BeginFile(false);
    for (int i = 0; i < 0x40000; i++) builder.Literal(uint8_t(random()));
    while (builder.StreamSize() < 0x400000 - gap) {
      size_t left = 0x400000 - gap - builder.StreamSize();
      if (left >= 300)
        builder.Match(5 + random() % 200, 1 + random() % 0x3FFF0);
      else if (left >= 3)
        builder.Match(uint32_t(std::min<size_t>(left, 200)), 1000);
      else
        builder.Literal(uint8_t(random()));
    }
    builder.Match(260, 0x40000 + 100);
    builder.Literals("end", 3);
    builder.EndFile();
    Files files = builder.Finish();
    ASSERT_EQ(files[0].expected.size(), 0x400000 - gap + 263);
    ExpectDecodes(files);
  }
}

TEST(LzDecoder, MatchesBeforeTheFirstByteOfAFreshStreamReadZeros) {
  LzStreamBuilder builder;
  builder.BeginFile(false);
  builder.RepeatMatch(0, 5);  // distance 0
  builder.Match(20, 1000);
  builder.Literals("ab", 2);
  builder.ShortMatch(200);
  builder.Match(10, 0x400000);
  builder.EndFile();
  Files files = builder.Finish();
  EXPECT_EQ(files[0].expected.size(), 39u);
  ExpectDecodes(files);
}

// The decoder lets a match's copy wait while the next items are decoded. With a distance of
// nearly the whole window the source wraps round to just ahead of the match, where those items
// write: distances on both sides of where the decoder stops letting copies wait, each match
// followed by literals and short matches, or by a run of literals long enough to reach that
// source region, which they overwrite if they come first.
TEST(LzDecoder, MatchesFromNearlyTheWholeWindowBackAmongFollowingItems) {
  const uint32_t kWindow = 0x400000;
  LzStreamBuilder builder;
  std::mt19937 random(31);
  builder.BeginFile(false);
  std::vector<uint8_t> noise(kWindow + 4096);
  for (uint8_t& b : noise) b = uint8_t(random());
  builder.Literals(noise.data(), noise.size());
  for (uint32_t back : {1u, 2u, 288u, 1434u, 1435u, 1436u, 1440u, 2000u, 4096u}) {
    for (int followers = 0; followers < 6; followers++) {
      builder.Match(259, kWindow - back);
      for (int i = 0; i < followers; i++) {
        if (i % 2 == 0) {
          builder.Literal(uint8_t(random()));
        } else {
          builder.ShortMatch(1 + random() % 256);
        }
      }
    }
    builder.Match(259, kWindow - back);
    for (uint32_t i = 0; i < back + 8; i++) builder.Literal(uint8_t(random()));
  }
  builder.EndFile();
  ExpectDecodes(builder.Finish());
}
