// Files packed by the maker's LZ encoder must come back byte for byte through the unpacker.
#include <gtest/gtest.h>

#include <string>

#include "support/LzEncoderHarness.h"

namespace {

struct InputCase {
  const char* name;
  Bytes data;
};

std::vector<InputCase> SmallInputs() {
  std::vector<InputCase> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {0x41}});
  cases.push_back({"two equal bytes", {7, 7}});
  cases.push_back({"three bytes", {1, 2, 3}});
  cases.push_back({"text", EnglishLikeText(150000, 1)});
  cases.push_back({"random", RandomBytes(50000, 2)});
  Bytes runs;
  for (int r = 0; r < 40; ++r) runs.insert(runs.end(), 1000 + r * 997, static_cast<uint8_t>(r * 5));
  cases.push_back({"long runs", runs});
  Bytes zeros(1 << 20, 0);
  cases.push_back({"a megabyte of zeros", zeros});
  // Short repeats at every distance up to a few hundred: two- and three-byte matches.
  Bytes pairs = RandomBytes(60000, 3);
  for (size_t i = 300; i < pairs.size(); i += 3) pairs[i] = pairs[i - 2 - (i * 7) % 290];
  cases.push_back({"short repeats", pairs});
  return cases;
}

}  // namespace

class LzEncRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(LzEncRoundTrip, SmallAndMediumInputsComeBackExactly) {
  int level = GetParam();
  for (const InputCase& c : SmallInputs()) {
    SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
    LzEncoder encoder(level);
    Bytes packed;
    ASSERT_TRUE(encoder.Encode(c.data.data(), c.data.size(), false, packed));
    Bytes unpacked = UnpackOne(packed, c.data.size());
    ASSERT_EQ(unpacked.size(), c.data.size());
    EXPECT_TRUE(unpacked == c.data);
  }
}

TEST_P(LzEncRoundTrip, CompressesWhatIsCompressibleAndBarelyGrowsTheRest) {
  int level = GetParam();
  Bytes text = EnglishLikeText(100000, 4);
  Bytes noise = RandomBytes(100000, 5);
  LzEncoder encoder(level);
  Bytes packedText, packedNoise;
  ASSERT_TRUE(encoder.Encode(text.data(), text.size(), false, packedText));
  ASSERT_TRUE(encoder.Encode(noise.data(), noise.size(), false, packedNoise));
  EXPECT_LT(packedText.size(), text.size() * 2 / 5);
  // Literals cost 8 bits each plus a header per block: well under 1 % growth.
  EXPECT_LT(packedNoise.size(), noise.size() + noise.size() / 200);
  EXPECT_TRUE(UnpackOne(packedNoise, noise.size()) == noise);
}

INSTANTIATE_TEST_SUITE_P(Levels, LzEncRoundTrip, ::testing::Range(1, 6));

TEST(LzEncLevels, HigherLevelsPackTextSmaller) {
  Bytes text = EnglishLikeText(200000, 6);
  size_t sizes[6] = {};
  for (int level = 1; level <= 5; ++level) {
    LzEncoder encoder(level);
    Bytes packed;
    ASSERT_TRUE(encoder.Encode(text.data(), text.size(), false, packed));
    ASSERT_TRUE(UnpackOne(packed, text.size()) == text) << "level " << level;
    sizes[level] = packed.size();
  }
  EXPECT_LT(sizes[5], sizes[1]);
  EXPECT_LE(sizes[5], sizes[3]);
  EXPECT_LE(sizes[3], sizes[1]);
}

// Data bigger than the input buffer and the window: the input slides, matches reach almost
// the full window back, and a copy just beyond the window must not be matched.
TEST(LzEncLargeInput, MatchesAcrossTheWholeWindowSurviveSliding) {
  const size_t kSegment = (4u << 20) - 4096;
  Bytes segment = RandomBytes(kSegment, 7);
  Bytes marker = RandomBytes(64 << 10, 8);
  // The fast level gets three copies (the input buffer slides); the slow one a shorter tail.
  for (int level : {1, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Bytes data = marker;
    data.insert(data.end(), segment.begin(), segment.end());
    if (level == 1) {
      data.insert(data.end(), segment.begin(), segment.end());
      data.insert(data.end(), segment.begin(), segment.end());
    } else {
      data.insert(data.end(), segment.begin(), segment.begin() + (512 << 10));
    }
    data.insert(data.end(), marker.begin(), marker.end());  // beyond the window: out of reach
    LzEncoder encoder(level);
    Bytes packed;
    LzVectorOutput out(packed);
    ASSERT_TRUE(encoder.BeginFile(false, out));
    for (size_t at = 0; at < data.size(); at += 1000003) {
      size_t n = data.size() - at < 1000003 ? data.size() - at : 1000003;
      ASSERT_TRUE(encoder.Write(data.data() + at, n));
    }
    ASSERT_TRUE(encoder.EndFile());
    // One copy of the segment and both markers; the repeats cost next to nothing.
    size_t unique = kSegment + 2 * marker.size();
    EXPECT_LT(packed.size(), unique + (32u << 10));
    EXPECT_GT(packed.size(), unique - (32u << 10));
    Bytes unpacked = UnpackOne(packed, data.size());
    ASSERT_EQ(unpacked.size(), data.size());
    EXPECT_TRUE(unpacked == data);
  }
}

// How the input arrives must not change the stream: the parse only depends on the data.
TEST(LzEncStreaming, PieceSizeDoesNotChangeTheOutput) {
  Bytes text = EnglishLikeText(1u << 20, 9);
  Bytes data;
  while (data.size() < (9u << 20)) data.insert(data.end(), text.begin(), text.end());
  for (size_t i = 0; i < data.size(); i += 100000) data[i] ^= 0x5A;  // more than the buffer
  LzEncoderCore whole(LevelConfig(1));
  LzEncoderCore pieces(LevelConfig(1));
  std::vector<Bytes> a = PackSequence(whole, {data}, {false});
  std::vector<Bytes> b = PackSequence(pieces, {data}, {false}, 65537);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(a[0] == b[0]);
  EXPECT_TRUE(UnpackOne(a[0], data.size()) == data);

  Bytes small = EnglishLikeText(5000, 10);
  LzEncoderCore byteWise(LevelConfig(4));
  LzEncoderCore oneShot(LevelConfig(4));
  EXPECT_TRUE(PackSequence(byteWise, {small}, {false}, 1)[0] ==
              PackSequence(oneShot, {small}, {false})[0]);
}

TEST(LzEncStreaming, RefusedOutputFailsTheFileAndAFreshStreamRecovers) {
  Bytes data = EnglishLikeText(3u << 20, 11);
  LzEncoder encoder(3);
  FailingOutput refusing(1);
  ASSERT_TRUE(encoder.BeginFile(false, refusing));
  bool ok = encoder.Write(data.data(), data.size()) && encoder.EndFile();
  EXPECT_FALSE(ok);
  // A solid continuation of a broken stream is refused too.
  Bytes ignored;
  LzVectorOutput sink(ignored);
  EXPECT_FALSE(encoder.BeginFile(true, sink));
  Bytes packed;
  ASSERT_TRUE(encoder.Encode(data.data(), 100000, false, packed));
  EXPECT_TRUE(UnpackOne(packed, 100000) == Bytes(data.begin(), data.begin() + 100000));
}

// The container drops a file whose output failed and goes on with the next solid file.
TEST(LzEncStreaming, DiscardingAFailedFileLetsTheSolidStreamGoOn) {
  Bytes first = EnglishLikeText(50000, 13);
  Bytes failing = EnglishLikeText(3u << 20, 14);
  Bytes third = EnglishLikeText(50000, 15);
  third.insert(third.end(), first.begin(), first.begin() + 10000);
  LzEncoder encoder(3);
  Bytes p1, p3;
  ASSERT_TRUE(encoder.Encode(first.data(), first.size(), false, p1));
  FailingOutput refusing(0);
  ASSERT_TRUE(encoder.BeginFile(true, refusing));
  EXPECT_FALSE(encoder.Write(failing.data(), failing.size()) && encoder.EndFile());
  encoder.DiscardFile();
  ASSERT_TRUE(encoder.Encode(third.data(), third.size(), true, p3));
  std::vector<Bytes> unpacked = UnpackSequence({p1, p3}, {first.size(), third.size()}, {false, true});
  EXPECT_TRUE(unpacked[0] == first);
  EXPECT_TRUE(unpacked[1] == third);
}

// Stream positions are 32-bit; long runs move them down. A lowered limit makes that happen
// after a few megabytes, with matches spanning the move.
TEST(LzEncStreaming, PositionRebaseKeepsMatchesValid) {
  Bytes segment = RandomBytes(3u << 20, 12);
  Bytes data;
  for (int copy = 0; copy < 5; ++copy) {
    data.insert(data.end(), segment.begin(), segment.end());
    data[data.size() - 1000 * (copy + 1)] ^= 1;
  }
  LzEncoderCore core(LevelConfig(1), 16u << 20);
  std::vector<Bytes> packed = PackSequence(core, {data}, {false}, 1u << 20);
  ASSERT_EQ(packed.size(), 1u);
  EXPECT_LT(core.EndPosition(), MatchFinder::kFirstPosition + data.size());
  EXPECT_LT(packed[0].size(), segment.size() + (1u << 20));
  EXPECT_TRUE(UnpackOne(packed[0], data.size()) == data);
}
