// Key derivation: keys checked against an independent computation
// (tests/support/crypt_reference_keys.py, SHA-1 from another library), with and without the
// four-entry cache, and the cases that must derive nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/Aes.h"
#include "crypt/KeyDerivation.h"

namespace {

// The salt is eight counted bytes with a zero at index 4, so code that handled it as a C string
// would lose the last three. Tests without a salt pass nullptr instead.
const uint8_t kSalt[8] = {0x5A, 0x01, 0xC3, 0x7E, 0x00, 0x99, 0x42, 0xF0};

// Writes two lower-case digits per byte, high digit first, so 0x0A gives "0a". The reference
// literals use the same form and can be compared as strings. `pair` has a third place for the
// terminator snprintf writes.
std::string ToHex(const uint8_t* bytes, size_t n) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

// The inverse of ToHex: "5ed5" gives 0x5E, 0xD5. The bound `i + 1` drops an odd last digit rather
// than reading past the end.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One reference result. `preserveInput` false stands for version 29 and true for version 36;
// `salted` selects kSalt or nullptr. The limits in the table fit two raw bytes per character plus
// the salt: 28 characters give 56 + 8 = 64 bytes and 29 give 66, while without a salt 32 give 64
// and 33 give 66.
struct KnownKey {
  std::string password;
  bool salted;
  bool preserveInput;
  // Key and vector are 32 lower-case hex digits, 16 bytes each.
  const char* key;
  const char* iv;
};

// Rows in pairs: version 29 (in place) then version 36. The pairs agree up to 28 characters with a
// salt and 32 without (the raw buffer stays under 65 bytes) and disagree from 29 and 33 on.
const KnownKey kKnownKeys[] = {
    {"secret", false, false, "5e01f7ee675ecb59f8498b27173d352b", "c195fcd65359172b23f324a05654fca0"},
    {"secret", false, true, "5e01f7ee675ecb59f8498b27173d352b", "c195fcd65359172b23f324a05654fca0"},
    {"secret", true, false, "2f70860bdd11ed3d25942ae6d16c4048", "0de2b09dc1498f5e65f8b5092b3fa5f6"},
    {"secret", true, true, "2f70860bdd11ed3d25942ae6d16c4048", "0de2b09dc1498f5e65f8b5092b3fa5f6"},
    {std::string(28, 'a'), true, false, "5844e8fc614427649bb3725691c2f62d", "8e4ee012c3cabc43bd813108dbdb85da"},
    {std::string(28, 'a'), true, true, "5844e8fc614427649bb3725691c2f62d", "8e4ee012c3cabc43bd813108dbdb85da"},
    {std::string(29, 'a'), true, false, "a41f987e0ebaa0859106657fcab2034e", "d52c9a7fdf73fef98814682247c8ec8a"},
    {std::string(29, 'a'), true, true, "92c6afb38406a94de6b666b15d58783e", "d53bd79cf6cfee1ad5a19847af55cfe0"},
    {std::string(32, 'b'), false, false, "b0a642aeb9e74292a329e7c73c668f8e", "838a8dc940d27820644946a89225e578"},
    {std::string(32, 'b'), false, true, "b0a642aeb9e74292a329e7c73c668f8e", "838a8dc940d27820644946a89225e578"},
    {std::string(33, 'b'), false, false, "40ffe28b34fc877eef9adc2fd6c806e4", "d7cdbbb9fb3a1ed344cbecd8df305464"},
    {std::string(33, 'b'), false, true, "8b2ce29b32e2ac026443a4a7ad797c2d", "d7d0b8b951116a443d5cf7018b510761"},
    {"The quick brown fox jumps over the lazy dog 0123456789!", true, false,
     "6bfb8c26c232f51f3074ccd37daaaa02", "543e1bedac68fe0e41ec89e9f7c20d07"},
    {"The quick brown fox jumps over the lazy dog 0123456789!", true, true,
     "57b3678500bacc4f5dcef9fe45e853a0", "54b36a28c10c5b460180633e7d6249eb"},
    {std::string(127, 'x'), true, false, "b4a7943d7a5fd03801087d3b2dc34267", "b0d18e67c1b924558112bd67b4b39e34"},
    {std::string(127, 'x'), true, true, "2104a27a2f16c2ea8fb501dd2b57a0c3", "b0624163822c43f53de4eb7dac30fcab"},
};

struct Material {
  std::string key;
  std::string iv;
};

// Goes through the cache, so a call may or may not add to KeyDerivationRuns(). The password must
// not be empty: nothing is derived then and both arrays would stay unset. EXPECT is used because a
// gtest ASSERT cannot return from a function that has a result.
Material Derive(const std::string& password, const uint8_t* salt, bool preserveInput) {
  uint8_t key[16], iv[16];
  EXPECT_TRUE(DeriveKeyMaterial(password.c_str(), salt, preserveInput, key, iv));
  return {ToHex(key, 16), ToHex(iv, 16)};
}

// What `decryptor` makes of a fixed 32-byte ciphertext; consumes its chain.
std::string DecryptProbe(AesDecryptor& decryptor) {
  // Two AES blocks: in CBC the first depends on the key and the vector, the second on the key and
  // the ciphertext before it, so a wrong vector shows in the first half only.
  uint8_t data[32];
  for (int i = 0; i < 32; i++) data[i] = uint8_t(i * 29 + 3);
  decryptor.DecryptCbc(data, sizeof(data));
  return ToHex(data, sizeof(data));
}

// The cached derivation and the fresh one (which must not count as a run of the cache).
TEST(CryptKeyDerivation, KeysMatchTheIndependentReference) {
  for (const KnownKey& k : kKnownKeys) {
    Material m = Derive(k.password, k.salted ? kSalt : nullptr, k.preserveInput);
    EXPECT_EQ(m.key, k.key) << k.password.size() << " chars, salt " << k.salted << ", preserve " << k.preserveInput;
    EXPECT_EQ(m.iv, k.iv) << k.password.size() << " chars, salt " << k.salted << ", preserve " << k.preserveInput;

    // Read after Derive, which may itself have counted a run; from here on the count must stand
    // still.
    const uint32_t runs = KeyDerivationRuns();
    uint8_t key[16], iv[16];
    // ASSERT, because the comparisons below would read unset arrays after a failure.
    ASSERT_TRUE(DeriveFreshKeyMaterial(k.password.c_str(), k.salted ? kSalt : nullptr, k.preserveInput, key, iv));
    EXPECT_EQ(ToHex(key, 16), k.key) << "fresh, " << k.password.size() << " chars, salt " << k.salted;
    EXPECT_EQ(ToHex(iv, 16), k.iv) << "fresh, " << k.password.size() << " chars, salt " << k.salted;
    EXPECT_EQ(KeyDerivationRuns(), runs);
  }
}

// The expected text comes from a decryptor keyed directly with the reference bytes, so DeriveKey
// is not measured against itself.
TEST(CryptKeyDerivation, DeriveKeyKeysTheDecryptorAndResetsItsChain) {
  const KnownKey& k = kKnownKeys[3];  // "secret", salted, version 36
  std::vector<uint8_t> key = FromHex(k.key), iv = FromHex(k.iv);
  AesDecryptor expected;
  expected.SetKey(key.data(), iv.data());
  std::string probe = DecryptProbe(expected);

  AesDecryptor decryptor;
  DeriveKey(decryptor, k.password.c_str(), kSalt, true, false);
  EXPECT_EQ(DecryptProbe(decryptor), probe);
  // A second derivation, served from the cache, still puts the chain back to the vector.
  DeriveKey(decryptor, k.password.c_str(), kSalt, true, false);
  // The probe above left the chain at its last ciphertext block. Had the cached call set only the
  // key, the first 16 bytes would differ here.
  EXPECT_EQ(DecryptProbe(decryptor), probe);
}

// The order of the requests is the test: each count depends on what the earlier calls left in the
// cache. Counts are relative to `runs` because the counter is shared with the other tests. The two
// passwords must not be used elsewhere in this program, or the first request could already be a
// hit.
TEST(CryptKeyDerivation, CacheKeepsFourEntriesKeyedByPasswordSaltAndFlag) {
  uint8_t otherSalt[8];
  std::memcpy(otherSalt, kSalt, 8);
  // Only the last salt byte differs, 0xF0 against 0xF1, so a comparison that stopped before the
  // eighth byte would return the wrong entry.
  otherSalt[7] ^= 1;
  const std::string first = "cache test 1", second = "cache test 2";

  uint32_t runs = KeyDerivationRuns();
  Material plain = Derive(first, nullptr, false);
  EXPECT_EQ(KeyDerivationRuns(), runs + 1);
  Material again = Derive(first, nullptr, false);
  EXPECT_EQ(KeyDerivationRuns(), runs + 1) << "a repeated request must come from the cache";
  EXPECT_EQ(again.key, plain.key);
  EXPECT_EQ(again.iv, plain.iv);

  Material salted = Derive(first, kSalt, false);
  Material salted36 = Derive(first, kSalt, true);
  Material salted2 = Derive(first, otherSalt, false);
  // One run for the unsalted request and one for each of the three above; the cache is now full.
  EXPECT_EQ(KeyDerivationRuns(), runs + 4) << "salt presence, salt bytes and the flag are all part of the entry";
  EXPECT_NE(salted.key, plain.key);
  EXPECT_NE(salted2.key, salted.key);
  EXPECT_EQ(salted36.key, salted.key);  // short password: both versions agree, yet two entries

  // A fifth distinct request replaces the oldest entry and only that one.
  Derive(second, nullptr, false);
  EXPECT_EQ(KeyDerivationRuns(), runs + 5);
  // All four must be hits, which shows that the fifth request pushed out the unsalted entry alone.
  // That entry was the oldest both by insertion and by last use, so this does not tell the two
  // policies apart.
  Derive(first, kSalt, false);
  Derive(first, kSalt, true);
  Derive(first, otherSalt, false);
  Derive(second, nullptr, false);
  EXPECT_EQ(KeyDerivationRuns(), runs + 5);
  // Comes last because this miss needs a place itself and would disturb the hits checked above.
  Material back = Derive(first, nullptr, false);
  EXPECT_EQ(KeyDerivationRuns(), runs + 6);
  EXPECT_EQ(back.key, plain.key);
}

TEST(CryptKeyDerivation, PasswordsAreCutAt127Characters) {
  // The reference row for 127 'x' applies to any longer password with that start.
  const KnownKey& k = kKnownKeys[14];
  // 327 characters in all; the cut leaves exactly the 127 'x' of the reference row, so no 'y' may
  // reach the hash.
  std::string longer = k.password + std::string(200, 'y');
  Material m = Derive(longer, kSalt, false);
  EXPECT_EQ(m.key, k.key);
  EXPECT_EQ(m.iv, k.iv);
}

TEST(CryptKeyDerivation, EmptyPasswordAndOlderMethodDeriveNothing) {
  const KnownKey& k = kKnownKeys[0];
  std::vector<uint8_t> key = FromHex(k.key), iv = FromHex(k.iv);
  AesDecryptor expected;
  expected.SetKey(key.data(), iv.data());
  std::string probe = DecryptProbe(expected);

  uint32_t runs = KeyDerivationRuns();
  AesDecryptor decryptor;
  // Keyed with known values first, so an unchanged probe shows that the calls below touched
  // neither the key nor the chain.
  decryptor.SetKey(key.data(), iv.data());
  DeriveKey(decryptor, "", kSalt, true, false);
  DeriveKey(decryptor, nullptr, kSalt, true, false);
  // The password is usable here; the last argument is what makes this call derive nothing.
  DeriveKey(decryptor, "an older entry", kSalt, false, true);
  // Probed once, after all three calls, since a probe uses up the chain.
  EXPECT_EQ(DecryptProbe(decryptor), probe);
  EXPECT_EQ(KeyDerivationRuns(), runs);

  uint8_t untouchedKey[16], untouchedIv[16];
  // Non-zero fills reveal any write, even one that only clears the arrays on failure.
  std::memset(untouchedKey, 0xA5, 16);
  std::memset(untouchedIv, 0x5A, 16);
  EXPECT_FALSE(DeriveKeyMaterial("", nullptr, false, untouchedKey, untouchedIv));
  EXPECT_FALSE(DeriveFreshKeyMaterial("", kSalt, false, untouchedKey, untouchedIv));
  EXPECT_FALSE(DeriveFreshKeyMaterial(nullptr, kSalt, false, untouchedKey, untouchedIv));
  EXPECT_EQ(ToHex(untouchedKey, 16), "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5");
  EXPECT_EQ(ToHex(untouchedIv, 16), "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
}

}  // namespace
