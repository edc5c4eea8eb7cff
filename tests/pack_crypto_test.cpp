// The maker's encryption against the reader's decryption: the streaming entry encryptor and the
// header framing both decrypt with AesDecryptor keyed by DeriveKey.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/Aes.h"
#include "crypt/KeyDerivation.h"
#include "pack/HeaderCrypt.h"

namespace {

std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = uint8_t(random());
  return out;
}

// Collects what the encryptor hands on.
struct Collect : EntryEncryptor::Sink {
  bool Take(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// The streaming encryptor gives the same bytes whatever the piece sizes, pads the tail with
// zeros, and decrypts under the reader's derivation from the salt it reports.
TEST(PackEntryEncryptor, StreamsInAnyPiecesAndDecryptsWithDeriveKey) {
  // Several of the encryptor's chunks long, and not a multiple of 16.
  const std::vector<uint8_t> plain = Random(600008, 7);
  const char* password = "correct horse";
  uint8_t salt[kSaltSize];
  EntryEncryptor encryptor;
  ASSERT_TRUE(encryptor.Begin(password, salt));

  Collect whole;
  ASSERT_TRUE(encryptor.Write(plain.data(), plain.size(), whole));
  ASSERT_TRUE(encryptor.Finish(whole));
  ASSERT_EQ(whole.bytes.size(), 600016u);

  const size_t pieces[] = {1, 15, 16, 17, 3, 100, 31, 1};
  encryptor.Restart();
  Collect split;
  size_t at = 0;
  for (size_t i = 0; at < plain.size(); i = (i + 1) % (sizeof(pieces) / sizeof(pieces[0]))) {
    size_t n = std::min(pieces[i], plain.size() - at);
    ASSERT_TRUE(encryptor.Write(plain.data() + at, n, split));
    at += n;
  }
  ASSERT_TRUE(encryptor.Finish(split));
  EXPECT_EQ(split.bytes, whole.bytes);

  AesDecryptor decryptor;
  DeriveKey(decryptor, password, salt, false, false);
  std::vector<uint8_t> back = whole.bytes;
  decryptor.DecryptCbc(back.data(), int64_t(back.size()));
  std::vector<uint8_t> expected = plain;
  expected.resize(600016, 0);
  EXPECT_EQ(back, expected);
}

TEST(PackEntryEncryptor, EverySaltIsFresh) {
  uint8_t a[kSaltSize], b[kSaltSize];
  EntryEncryptor first, second;
  ASSERT_TRUE(first.Begin("pw", a));
  ASSERT_TRUE(second.Begin("pw", b));
  EXPECT_NE(std::memcmp(a, b, kSaltSize), 0);
}

TEST(PackHeaderSealer, FramesHeadersAsSaltAndWholeBlocks) {
  DynArray<uint8_t> header, sealed;
  for (int i = 0; i < 37; ++i) header.Push(uint8_t(i * 7));

  HeaderSealer plain;
  plain.Seal(header, sealed);
  ASSERT_EQ(sealed.Size(), 37u);
  EXPECT_EQ(std::memcmp(sealed.Data(), header.Data(), 37), 0);
  EXPECT_EQ(plain.SealedSize(37), 37u);

  HeaderSealer sealer;
  ASSERT_TRUE(sealer.Enable("header secret", false));
  EXPECT_EQ(sealer.SealedSize(37), 8u + 48u);
  EXPECT_EQ(sealer.SealedSize(48), 8u + 48u);
  sealer.Seal(header, sealed);
  ASSERT_EQ(sealed.Size(), 56u);

  // Each header is keyed afresh, as the reader re-derives per block: sealing twice gives the
  // same bytes, and each decrypts from the salt in front of it.
  DynArray<uint8_t> again;
  sealer.Seal(header, again);
  EXPECT_EQ(std::memcmp(again.Data(), sealed.Data(), 56), 0);

  AesDecryptor decryptor;
  DeriveKey(decryptor, "header secret", sealed.Data(), false, false);
  decryptor.DecryptCbc(sealed.Data() + 8, 48);
  EXPECT_EQ(std::memcmp(sealed.Data() + 8, header.Data(), 37), 0);
  for (int i = 37; i < 48; ++i) EXPECT_EQ(sealed[8 + i], 0) << i;
}

}  // namespace
