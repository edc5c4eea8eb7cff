// Damaged context-model blocks: every check that turns corrupt data into an error is reached,
// the unpacker stops the entry without reading outside its memory (the sanitizer build runs
// these), and a model left mid-update by damage is never continued.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "encode/PpmBlockCoder.h"
#include "encode/PpmEncoder.h"
#include "support/LzEncoderHarness.h"
#include "support/MemoryIo.h"
#include "unpack/UnpackEngineState.h"

namespace {

// One engine over memory, file after file, with a view of the model's failure reason.
class Unpacker {
 public:
  Unpacker() : state_(new UnpackEngineState(io_)) {}
  Bytes Unpack(const Bytes& packed, size_t expected, bool solid) {
    io_.SetPacked(packed);
    io_.output.clear();
    state_->expectedSize = expected;
    state_->Unpack(29, solid);
    return io_.output;
  }
  PpmFailure Failure() const { return state_->ppm.LastFailure(); }

 private:
  MemoryIo io_;
  std::unique_ptr<UnpackEngineState> state_;
};

// Block start: reset, order 6 (code 5), 1 MiB, then the coder's first four bytes.
Bytes ResetBlock(std::initializer_list<uint8_t> code) {
  Bytes b = {0x80 | 0x20 | 5, 0};
  for (uint8_t c : code) b.push_back(c);
  return b;
}

TEST(PpmBadInput, CraftedStartsReachTheirChecks) {
  struct Case {
    const char* name;
    Bytes packed;
    PpmFailure failure;
  };
  // At the start the order-0 context holds 256 symbols of frequency 1 and an escape of 1, and the
  // coder's range is 0xFFFFFFFF / 257 = 0xFF00FF per count.
  std::vector<Case> cases = {
      {"count past the total", ResetBlock({0xFF, 0xFF, 0xFF, 0xFF}), PpmFailure::kCountOutside},
      {"escape past the order-0 context", ResetBlock({0xFF, 0x00, 0xFF, 0x00}),
       PpmFailure::kSuffixOutside},
  };
  for (const Case& c : cases) {
    Unpacker u;
    EXPECT_TRUE(u.Unpack(c.packed, 100, false).empty()) << c.name;
    EXPECT_EQ(u.Failure(), c.failure) << c.name;
  }
}

// A valid start followed by noise: the checks inside the model, found by trying seeds.
TEST(PpmBadInput, NoiseAfterValidDataReachesTheMaskedChecks) {
  Bytes text = EnglishLikeText(3000, 8);
  Bytes prefix;
  PpmBlockCoder coder(prefix);
  ASSERT_TRUE(coder.StartBlock(true, 4, 1, 2));
  for (uint8_t b : text) coder.Literal(b);
  std::map<PpmFailure, int> seen;
  for (uint32_t seed = 0; seed < 400; seed++) {
    Bytes packed = prefix, noise = RandomBytes(64, seed);
    packed.insert(packed.end(), noise.begin(), noise.end());
    Unpacker u;
    Bytes out = u.Unpack(packed, 10000, false);
    ASSERT_LE(out.size(), 10000u);
    seen[u.Failure()]++;
  }
  EXPECT_GT(seen[PpmFailure::kCountOutside], 0);
  EXPECT_GT(seen[PpmFailure::kMaskedCountOutside], 0);
}

TEST(PpmBadInput, BlockStartsThatCannotStart) {
  Bytes text = EnglishLikeText(5000, 3);
  PpmEncoder encoder(PpmOptions{});
  Bytes first, second;
  ASSERT_TRUE(encoder.Encode(text.data(), text.size(), false, first));
  ASSERT_TRUE(encoder.Encode(text.data(), text.size(), true, second));
  ASSERT_FALSE(second[0] & 0x20);
  const Bytes orderZero = {0x80 | 0x20, 0, 1, 2, 3, 4};
  {
    // Continuing a model that was never built.
    Unpacker u;
    EXPECT_TRUE(u.Unpack(second, text.size(), false).empty());
  }
  {
    Unpacker u;
    EXPECT_EQ(u.Unpack(first, text.size(), false), text);
    EXPECT_EQ(u.Unpack(second, text.size(), true), text);  // the control: continuing works
  }
  {
    // Order code 0 fails and frees the arena: there is nothing left to continue.
    Unpacker u;
    EXPECT_EQ(u.Unpack(first, text.size(), false), text);
    EXPECT_TRUE(u.Unpack(orderZero, text.size(), true).empty());
    EXPECT_TRUE(u.Unpack(second, text.size(), true).empty());
    EXPECT_EQ(u.Unpack(first, text.size(), false), text);
  }
}

TEST(PpmBadInput, AModelDamagedMidSymbolIsNotContinued) {
  Bytes text = EnglishLikeText(5000, 4);
  PpmEncoder encoder(PpmOptions{});
  Bytes first, second;
  ASSERT_TRUE(encoder.Encode(text.data(), text.size(), false, first));
  ASSERT_TRUE(encoder.Encode(text.data(), text.size(), true, second));
  Bytes damaged = first;
  damaged.resize(first.size() / 2);
  for (int i = 0; i < 32; i++) damaged.push_back(0xFF);
  Unpacker u;
  EXPECT_NE(u.Unpack(damaged, text.size(), false), text);
  ASSERT_NE(u.Failure(), PpmFailure::kNone);
  // The continuing block is refused at its start: nothing comes out.
  EXPECT_TRUE(u.Unpack(second, text.size(), true).empty());
  // A block with a reset starts over.
  EXPECT_EQ(u.Unpack(first, text.size(), false), text);
}

TEST(PpmBadInput, TruncatedAtEveryByte) {
  Bytes text = EnglishLikeText(4000, 5);
  PpmEncoder encoder(PpmOptions{});
  Bytes packed;
  ASSERT_TRUE(encoder.Encode(text.data(), text.size(), false, packed));
  Unpacker u;
  for (size_t cut = 0; cut <= packed.size(); cut++) {
    Bytes out = u.Unpack(Bytes(packed.begin(), packed.begin() + long(cut)), text.size(), false);
    ASSERT_LE(out.size(), text.size()) << cut;
    // Without its last bytes the coder cannot have decoded everything right (the final four
    // only pin down the last symbols' sub-ranges).
    if (cut + 8 < packed.size()) {
      EXPECT_NE(out, text) << cut;
    }
  }
  EXPECT_EQ(u.Unpack(packed, text.size(), false), text);
}

TEST(PpmBadInput, RandomBlocksStopWithinTheirLimits) {
  std::mt19937 random(17);
  Unpacker u;
  for (int i = 0; i < 300; i++) {
    Bytes packed = RandomBytes(200 + random() % 3000, uint32_t(i));
    // A context-model block with a reset and a small arena, most of the time.
    if (i % 4 != 0) {
      packed[0] = uint8_t(0x80 | 0x20 | (packed[0] & 0x5F));
      packed[1] = uint8_t(packed[1] & 3);
    }
    Bytes out = u.Unpack(packed, 50000, i % 3 == 0);
    ASSERT_LE(out.size(), 50000u) << i;
  }
}

}  // namespace
