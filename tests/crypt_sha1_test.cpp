// SHA-1: the published vectors, and the in-place schedule rewrite that version-29 keys rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/Sha1.h"
#include "crypt/Sha1Backend.h"

namespace {

struct Digest {
  uint32_t w[5];
  bool operator==(const Digest& o) const { return std::memcmp(w, o.w, sizeof(w)) == 0; }
};

std::ostream& operator<<(std::ostream& os, const Digest& d) {
  char text[48];
  std::snprintf(text, sizeof(text), "%08x %08x %08x %08x %08x", d.w[0], d.w[1], d.w[2], d.w[3], d.w[4]);
  return os << text;
}

// Hashes `message` in pieces of `piece` bytes (the whole message when 0). The bytes are copied
// first, so the caller's data survives an in-place run.
Digest Hash(const std::string& message, bool preserveInput, size_t piece = 0) {
  std::vector<uint8_t> bytes(message.begin(), message.end());
  Sha1 context;
  context.Init();
  if (piece == 0) piece = bytes.size() == 0 ? 1 : bytes.size();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    context.Update(bytes.data() + at, std::min(piece, bytes.size() - at), preserveInput);
  }
  Digest d;
  context.Final(d.w, preserveInput);
  return d;
}

// W[64..79] of one block, written out the long way from FIPS 180: all eighty words, then the last
// sixteen, each stored least significant byte first.
std::vector<uint8_t> ScheduleTail(const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++) {
    w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) |
           (uint32_t(block[4 * t + 2]) << 8) | block[4 * t + 3];
  }
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  std::vector<uint8_t> out;
  for (int t = 64; t < 80; t++) {
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(w[t] >> (8 * k)));
  }
  return out;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i * 37 + (i >> 3));
  return v;
}

struct Vector {
  std::string message;
  Digest digest;
};

const Vector kVectors[] = {
    {"", {{0xda39a3ee, 0x5e6b4b0d, 0x3255bfef, 0x95601890, 0xafd80709}}},
    {"abc", {{0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d}}},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     {{0x84983e44, 0x1c3bd26e, 0xbaae4aa1, 0xf95129e5, 0xe54670f1}}},
    {std::string(1000000, 'a'), {{0x34aa973c, 0xd4c4daa4, 0xf61eeb2b, 0xdbad2731, 0x6534016f}}},
};

// Runs each test once per compression function; the hardware run is skipped on processors
// without the SHA extensions.
class CryptSha1Path : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!ForceSha1Hardware(GetParam())) GTEST_SKIP() << "processor has no SHA extensions";
  }
  void TearDown() override { ForceSha1Hardware(true); }
};

TEST_P(CryptSha1Path, PublishedVectorsWithEitherFlag) {
  for (const Vector& v : kVectors) {
    for (bool preserve : {true, false}) {
      EXPECT_EQ(Hash(v.message, preserve), v.digest) << v.message.size() << " bytes, preserve " << preserve;
    }
  }
}

TEST_P(CryptSha1Path, PieceSizesDoNotChangeTheDigest) {
  // The pieces are fresh copies each time, so nothing is hashed after being rewritten.
  const std::string& million = kVectors[3].message;
  for (size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 4096u}) {
    for (bool preserve : {true, false}) {
      EXPECT_EQ(Hash(million, preserve, piece), kVectors[3].digest) << "piece " << piece;
    }
  }
  // Around the padding boundary (55/56 bytes in the last block).
  for (size_t n : {54u, 55u, 56u, 57u, 63u, 64u, 119u, 120u}) {
    std::string m(n, 'x');
    EXPECT_EQ(Hash(m, true, 1), Hash(m, false)) << n;
  }
}

TEST_P(CryptSha1Path, InPlaceUpdateRewritesOnlyBlocksTakenFromTheCaller) {
  const std::vector<uint8_t> original = Pattern(128, 5);

  std::vector<uint8_t> preserved = original;
  Sha1 a;
  a.Init();
  a.Update(preserved.data(), preserved.size(), true);
  Digest da;
  a.Final(da.w, true);
  EXPECT_EQ(preserved, original);

  std::vector<uint8_t> inPlace = original;
  Sha1 b;
  b.Init();
  b.Update(inPlace.data(), inPlace.size(), false);
  Digest db;
  b.Final(db.w, false);
  EXPECT_EQ(da, db);
  // The first block went through the context's buffer; the second was taken in place.
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 64, inPlace.begin()));
  EXPECT_EQ(std::vector<uint8_t>(inPlace.begin() + 64, inPlace.end()), ScheduleTail(original.data() + 64));
}

TEST_P(CryptSha1Path, InPlaceBlockFollowsTheBufferedBytes) {
  // 10 bytes already buffered: bytes 0..53 complete the context's block, 54..117 are taken in
  // place, 118..139 become the new partial block. Only 54..117 change.
  std::vector<uint8_t> head = Pattern(10, 1);
  std::vector<uint8_t> data = Pattern(140, 9);
  const std::vector<uint8_t> original = data;
  Sha1 context;
  context.Init();
  context.Update(head.data(), head.size(), false);
  context.Update(data.data(), data.size(), false);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 54, data.begin()));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 54, data.begin() + 118), ScheduleTail(original.data() + 54));
  EXPECT_TRUE(std::equal(original.begin() + 118, original.end(), data.begin() + 118));

  // An Update that does not reach past the block boundary never touches the caller's bytes.
  std::vector<uint8_t> small = Pattern(53, 3);
  const std::vector<uint8_t> smallOriginal = small;
  Sha1 other;
  other.Init();
  other.Update(head.data(), head.size(), false);
  other.Update(small.data(), small.size(), false);
  EXPECT_EQ(small, smallOriginal);
}

TEST_P(CryptSha1Path, RehashingARewrittenBufferHashesTheNewBytes) {
  // The effect key derivation depends on: the second Update sees the schedule, not the input.
  std::vector<uint8_t> buffer = Pattern(128, 7);
  const std::vector<uint8_t> original = buffer;
  Sha1 context;
  context.Init();
  context.Update(buffer.data(), buffer.size(), false);
  context.Update(buffer.data(), buffer.size(), false);
  Digest got;
  context.Final(got.w, false);

  std::string expected(original.begin(), original.end());
  std::vector<uint8_t> tail = ScheduleTail(original.data() + 64);
  expected.append(original.begin(), original.begin() + 64);
  expected.append(tail.begin(), tail.end());
  EXPECT_EQ(got, Hash(expected, true));
  EXPECT_FALSE(got == Hash(std::string(original.begin(), original.end()) +
                               std::string(original.begin(), original.end()), true));
}

TEST(CryptSha1, FinalWipesTheContextAndCopiesGiveIntermediateDigests) {
  Sha1 context;
  context.Init();
  uint8_t abc[3] = {'a', 'b', 'c'};
  context.Update(abc, 3, true);
  Sha1 snapshot = context;
  Digest intermediate;
  snapshot.Final(intermediate.w, true);
  EXPECT_EQ(intermediate, kVectors[1].digest);
  uint8_t more[1] = {'d'};
  context.Update(more, 1, true);
  Digest full;
  context.Final(full.w, true);
  EXPECT_EQ(full, Hash("abcd", true));

  Sha1 zero;
  std::memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof(zero)), 0);
}

INSTANTIATE_TEST_SUITE_P(Crypt, CryptSha1Path, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Hardware" : "Portable";
                         });

TEST(CryptSha1, HardwareMatchesPortableOnRandomBlocks) {
  if (!Sha1HardwareAvailable()) GTEST_SKIP() << "processor has no SHA extensions";
  std::mt19937 random(1807);
  for (int trial = 0; trial < 200; trial++) {
    uint32_t portableState[5], hardwareState[5];
    for (int k = 0; k < 5; k++) portableState[k] = hardwareState[k] = uint32_t(random());
    std::vector<uint8_t> portableBlock(64);
    for (uint8_t& b : portableBlock) b = uint8_t(random());
    std::vector<uint8_t> hardwareBlock = portableBlock;
    bool preserve = trial % 2 == 0;

    ForceSha1Hardware(false);
    Sha1::CompressBlock(portableState, portableBlock.data(), preserve);
    ForceSha1Hardware(true);
    Sha1::CompressBlock(hardwareState, hardwareBlock.data(), preserve);
    EXPECT_EQ(std::memcmp(portableState, hardwareState, sizeof(portableState)), 0) << trial;
    EXPECT_EQ(portableBlock, hardwareBlock) << trial;
  }
}

}  // namespace
