// The maker's encryption against the reader's decryption: the streaming entry encryptor and the
// header framing both decrypt with AesDecryptor keyed by DeriveKey, also when many encryptors
// are keyed on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crypt/Aes.h"
#include "crypt/CryptTables.h"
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

// Workers key their entries at the same moment. Each must get its own salt's key: a key from
// another worker's derivation makes an entry that extracts as garbage ("CRC failed"). Natively
// a shared key shows only now and then; under ThreadSanitizer any state shared on the way shows
// at once.
TEST(PackEntryEncryptor, EncryptorsKeyedOnManyThreadsAtOnceEachGetTheirSaltsKey) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 4;
  const std::vector<uint8_t> plain = Random(64, 3);
  struct Result {
    uint8_t salt[kSaltSize];
    std::vector<uint8_t> cipher;
  };
  std::vector<Result> results(kThreads * kRounds);
  InitCryptTables();  // as the maker does before its workers start
  for (int round = 0; round < kRounds; ++round) {
    // All start together and derive for the same time, so that they finish together too.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Result& result = results[round * kThreads + t];
        EntryEncryptor encryptor;
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        if (!encryptor.Begin("same length pw", result.salt)) return;
        Collect out;
        encryptor.Write(plain.data(), plain.size(), out);
        result.cipher = out.bytes;
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  int wrong = 0;
  for (Result& result : results) {
    ASSERT_EQ(result.cipher.size(), plain.size());
    AesDecryptor decryptor;
    DeriveKey(decryptor, "same length pw", result.salt, false, false);
    decryptor.DecryptCbc(result.cipher.data(), int64_t(result.cipher.size()));
    if (result.cipher != plain) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "entries keyed with another entry's key, of " << results.size();
}

// The reader keeps the keys of the archive it reads in a cache of four. The maker's keys come from
// salts just drawn, which no request can repeat: keying entries and headers must neither use
// nor disturb that cache, which is also what lets workers derive on several threads at once.
TEST(PackEntryEncryptor, TheMakersKeysLeaveTheReadersCacheAlone) {
  uint8_t salts[4][kSaltSize] = {{1}, {2}, {3}, {4}};
  uint8_t key[16], iv[16];
  for (auto& salt : salts) ASSERT_TRUE(DeriveKeyMaterial("reader pw", salt, false, key, iv));
  const uint32_t runs = KeyDerivationRuns();

  uint8_t salt[kSaltSize];
  for (int i = 0; i < 5; ++i) {
    EntryEncryptor encryptor;
    ASSERT_TRUE(encryptor.Begin("maker pw", salt));
  }
  HeaderSealer sealer;
  ASSERT_TRUE(sealer.Enable("maker pw", true));
  EXPECT_EQ(KeyDerivationRuns(), runs) << "the maker derived through the reader's cache";

  for (auto& cached : salts) ASSERT_TRUE(DeriveKeyMaterial("reader pw", cached, false, key, iv));
  EXPECT_EQ(KeyDerivationRuns(), runs) << "the maker's keys pushed the reader's out of the cache";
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
