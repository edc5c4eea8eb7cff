// The maker's encryption against the reader's decryption: AES-128 encryption, the streaming
// entry encryptor and the header framing all decrypt with AesDecryptor keyed by DeriveKey.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/Aes.h"
#include "crypt/KeyDerivation.h"
#include "pack/AesEncryptor.h"
#include "pack/HeaderCrypt.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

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

TEST(PackAes, PublishedVectors) {
  // FIPS-197 appendix C.1, then the four CBC blocks of NIST SP 800-38A F.2.1.
  AesEncryptor aes;
  std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f"), zero(16, 0);
  std::vector<uint8_t> data = FromHex("00112233445566778899aabbccddeeff");
  aes.SetKey(key.data(), zero.data());
  EXPECT_EQ(aes.EncryptCbc(data.data(), data.size()), 16u);
  EXPECT_EQ(data, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));

  key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
  data = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  aes.SetKey(key.data(), iv.data());
  // Two calls continue one chain.
  EXPECT_EQ(aes.EncryptCbc(data.data(), 16), 16u);
  EXPECT_EQ(aes.EncryptCbc(data.data() + 16, 48 + 5), 48u);
  EXPECT_EQ(data, FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                          "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"));
}

TEST(PackAes, RandomKeysDecryptWithTheReader) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::vector<uint8_t> key = Random(16, seed), iv = Random(16, seed + 100);
    std::vector<uint8_t> plain = Random(16 * (seed + 3), seed + 200), data = plain;
    AesEncryptor enc;
    enc.SetKey(key.data(), iv.data());
    enc.EncryptCbc(data.data(), data.size());
    EXPECT_NE(data, plain);
    AesDecryptor dec;
    dec.SetKey(key.data(), iv.data());
    dec.DecryptCbc(data.data(), int64_t(data.size()));
    EXPECT_EQ(data, plain) << "seed " << seed;
  }
}

// The streaming encryptor gives the same bytes whatever the piece sizes, pads the tail with
// zeros, and decrypts under the reader's derivation from the salt it reports.
TEST(PackEntryEncryptor, StreamsInAnyPiecesAndDecryptsWithDeriveKey) {
  const std::vector<uint8_t> plain = Random(1000, 7);  // not a multiple of 16
  const char* password = "correct horse";
  uint8_t salt[kSaltSize];
  EntryEncryptor encryptor;
  ASSERT_TRUE(encryptor.Begin(password, salt));

  Collect whole;
  ASSERT_TRUE(encryptor.Write(plain.data(), plain.size(), whole));
  ASSERT_TRUE(encryptor.Finish(whole));
  ASSERT_EQ(whole.bytes.size(), 1008u);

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
  expected.resize(1008, 0);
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
