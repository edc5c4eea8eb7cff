// AES-128 CBC in both directions on both paths: published vectors, chaining across calls,
// partial blocks, the AES-NI paths against the tables on random data, and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/Aes.h"
#include "crypt/AesBackend.h"
#include "crypt/AesEncryptor.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs each test once per path; the hardware run is skipped on processors without AES-NI.
class CryptAesPath : public ::testing::TestWithParam<AesPath> {
 protected:
  void SetUp() override {
    if (!ForceAesPath(GetParam())) GTEST_SKIP() << "processor has no AES-NI";
  }
  void TearDown() override { ForceAesPath(AesPath::kAuto); }
};

// FIPS-197 appendix C.1 and the four CBC blocks of NIST SP 800-38A F.2.2.
const char kFipsKey[] = "000102030405060708090a0b0c0d0e0f";
const char kFipsCipher[] = "69c4e0d86a7b0430d8cdb78070b4c55a";
const char kFipsPlain[] = "00112233445566778899aabbccddeeff";
const char kCbcKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kCbcIv[] = "000102030405060708090a0b0c0d0e0f";
const char kCbcCipher[] =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
const char kCbcPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST_P(CryptAesPath, PublishedVectors) {
  AesDecryptor aes;
  std::vector<uint8_t> key = FromHex(kFipsKey), zero(16, 0), data = FromHex(kFipsCipher);
  aes.SetKey(key.data(), zero.data());
  EXPECT_EQ(aes.DecryptCbc(data.data(), 16), 16u);
  EXPECT_EQ(data, FromHex(kFipsPlain));

  key = FromHex(kCbcKey);
  std::vector<uint8_t> iv = FromHex(kCbcIv);
  data = FromHex(kCbcCipher);
  aes.SetKey(key.data(), iv.data());  // re-keying resets the chain
  EXPECT_EQ(aes.DecryptCbc(data.data(), int64_t(data.size())), data.size());
  EXPECT_EQ(data, FromHex(kCbcPlain));
}

TEST_P(CryptAesPath, ChainCarriesAcrossCallsAndSkipsPartialBlocks) {
  std::vector<uint8_t> key = FromHex(kCbcKey), iv = FromHex(kCbcIv);
  const std::vector<uint8_t> plain = FromHex(kCbcPlain);

  AesDecryptor two;
  two.SetKey(key.data(), iv.data());
  std::vector<uint8_t> data = FromHex(kCbcCipher);
  EXPECT_EQ(two.DecryptCbc(data.data(), 16), 16u);
  EXPECT_EQ(two.DecryptCbc(data.data() + 16, 16), 16u);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 32, data.begin()));

  // 20 bytes: one block decrypted, the four trailing bytes untouched and the chain not advanced
  // by them, so the stream continues correctly from byte 16.
  AesDecryptor partial;
  partial.SetKey(key.data(), iv.data());
  data = FromHex(kCbcCipher);
  const std::vector<uint8_t> cipher = data;
  EXPECT_EQ(partial.DecryptCbc(data.data(), 20), 16u);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, data.begin()));
  EXPECT_TRUE(std::equal(cipher.begin() + 16, cipher.begin() + 20, data.begin() + 16));
  EXPECT_EQ(partial.DecryptCbc(data.data() + 16, 48), 48u);
  EXPECT_EQ(data, plain);

  // Nothing to do: no bytes processed, and the chain stays where it was.
  AesDecryptor idle;
  idle.SetKey(key.data(), iv.data());
  data = cipher;
  EXPECT_EQ(idle.DecryptCbc(nullptr, 64), 0u);
  EXPECT_EQ(idle.DecryptCbc(data.data(), 0), 0u);
  EXPECT_EQ(idle.DecryptCbc(data.data(), -16), 0u);
  EXPECT_EQ(idle.DecryptCbc(data.data(), 15), 0u);
  EXPECT_EQ(data, cipher);
  EXPECT_EQ(idle.DecryptCbc(data.data(), 64), 64u);
  EXPECT_EQ(data, plain);
}

TEST_P(CryptAesPath, EncryptionPublishedVectors) {
  AesEncryptor aes;
  std::vector<uint8_t> key = FromHex(kFipsKey), zero(16, 0), data = FromHex(kFipsPlain);
  aes.SetKey(key.data(), zero.data());
  EXPECT_EQ(aes.EncryptCbc(data.data(), data.size()), 16u);
  EXPECT_EQ(data, FromHex(kFipsCipher));
  uint8_t block[16];
  aes.EncryptBlock(FromHex(kFipsPlain).data(), block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 16), FromHex(kFipsCipher));

  key = FromHex(kCbcKey);
  std::vector<uint8_t> iv = FromHex(kCbcIv);
  data = FromHex(kCbcPlain);
  data.resize(data.size() + 5, 0xA5);
  aes.SetKey(key.data(), iv.data());  // re-keying resets the chain
  // Two calls continue one chain; the trailing partial block stays as it was.
  EXPECT_EQ(aes.EncryptCbc(data.data(), 16), 16u);
  EXPECT_EQ(aes.EncryptCbc(data.data() + 16, 48 + 5), 48u);
  std::vector<uint8_t> expected = FromHex(kCbcCipher);
  expected.resize(expected.size() + 5, 0xA5);
  EXPECT_EQ(data, expected);
  EXPECT_EQ(aes.EncryptCbc(nullptr, 32), 0u);
}

INSTANTIATE_TEST_SUITE_P(Crypt, CryptAesPath, ::testing::Values(AesPath::kPortable, AesPath::kHardware),
                         [](const ::testing::TestParamInfo<AesPath>& info) {
                           return info.param == AesPath::kPortable ? "Portable" : "Hardware";
                         });

TEST(CryptAes, HardwareMatchesTablesOnRandomStreams) {
  if (!AesHardwareAvailable()) GTEST_SKIP() << "processor has no AES-NI";
  std::mt19937 random(20240607);
  // Stream lengths around the eight-block stride, split into uneven calls at block boundaries,
  // with unaligned buffers.
  for (size_t blocks : {1u, 7u, 8u, 9u, 16u, 17u, 63u, 300u}) {
    uint8_t key[16], iv[16];
    for (uint8_t& b : key) b = uint8_t(random());
    for (uint8_t& b : iv) b = uint8_t(random());
    std::vector<uint8_t> buffer(blocks * 16 + 1);
    for (uint8_t& b : buffer) b = uint8_t(random());
    std::vector<uint8_t> bySoftware(buffer.begin() + 1, buffer.end());
    std::vector<uint8_t> byHardware = buffer;

    ForceAesPath(AesPath::kPortable);
    AesDecryptor software;
    software.SetKey(key, iv);
    EXPECT_EQ(software.DecryptCbc(bySoftware.data(), int64_t(bySoftware.size())), blocks * 16);

    ASSERT_TRUE(ForceAesPath(AesPath::kHardware));
    AesDecryptor hardware;
    hardware.SetKey(key, iv);
    size_t done = 0;
    while (done < blocks) {
      size_t step = std::min<size_t>(blocks - done, 1 + random() % 11);
      EXPECT_EQ(hardware.DecryptCbc(byHardware.data() + 1 + done * 16, int64_t(step * 16)), step * 16);
      done += step;
    }
    ForceAesPath(AesPath::kAuto);
    EXPECT_TRUE(std::equal(bySoftware.begin(), bySoftware.end(), byHardware.begin() + 1)) << blocks << " blocks";
    EXPECT_EQ(byHardware[0], buffer[0]);
  }
}

// Every stream length up to 40 blocks at every buffer alignment: the AES-NI encryption gives the
// tables' bytes, and the reader's decryption (on either path) restores the plaintext.
TEST(CryptAes, EncryptionHardwareMatchesTablesAtEveryLengthAndAlignment) {
  if (!AesHardwareAvailable()) GTEST_SKIP() << "processor has no AES-NI";
  std::mt19937 random(20261215);
  for (size_t blocks = 0; blocks <= 40; blocks++) {
    for (size_t offset = 0; offset < 16; offset++) {
      uint8_t key[16], iv[16];
      for (uint8_t& b : key) b = uint8_t(random());
      for (uint8_t& b : iv) b = uint8_t(random());
      std::vector<uint8_t> plain(blocks * 16 + 3);  // three trailing bytes no call may touch
      for (uint8_t& b : plain) b = uint8_t(random());
      std::vector<uint8_t> bySoftware = plain;
      std::vector<uint8_t> byHardware(offset + plain.size());
      std::copy(plain.begin(), plain.end(), byHardware.begin() + long(offset));

      ForceAesPath(AesPath::kPortable);
      AesEncryptor software;
      software.SetKey(key, iv);
      EXPECT_EQ(software.EncryptCbc(bySoftware.data(), bySoftware.size()), blocks * 16);

      ASSERT_TRUE(ForceAesPath(AesPath::kHardware));
      AesEncryptor hardware;
      hardware.SetKey(key, iv);
      size_t done = 0;
      while (done < blocks) {
        size_t step = std::min<size_t>(blocks - done, 1 + random() % 5);
        EXPECT_EQ(hardware.EncryptCbc(byHardware.data() + offset + done * 16, step * 16), step * 16);
        done += step;
      }
      ASSERT_TRUE(std::equal(bySoftware.begin(), bySoftware.end(), byHardware.begin() + long(offset)))
          << blocks << " blocks at offset " << offset;

      ForceAesPath(offset % 2 == 0 ? AesPath::kPortable : AesPath::kHardware);
      AesDecryptor reader;
      reader.SetKey(key, iv);
      reader.DecryptCbc(bySoftware.data(), int64_t(bySoftware.size()));
      ForceAesPath(AesPath::kAuto);
      ASSERT_EQ(bySoftware, plain) << blocks << " blocks at offset " << offset;
    }
  }
}

}  // namespace
