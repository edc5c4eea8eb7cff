// AES-128 CBC encryption on the portable table path, and the choice of the AES-NI path.
//
// The round keys are the plain expansion in order of use; AES-NI's aesenc takes the same
// schedule. Words are little-endian as in Aes.cpp: byte 4c+r (row r, column c) is bits
// 8r..8r+7 of column word c.
#include "crypt/AesEncryptor.h"

#include "crypt/AesBackend.h"
#include "platform/Strings.h"

namespace {

// encrypt[r][x]: the MixColumns column for SubBytes(x) standing in row r.
uint32_t g_encrypt[4][256];
bool g_encryptReady = false;

inline uint8_t TimesTwo(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

inline uint32_t Rol32(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

inline uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void BuildEncryptTables() {
  if (g_encryptReady) return;
  const uint8_t* sbox = AesSbox();
  for (int v = 0; v < 256; v++) {
    uint8_t s = sbox[v];
    uint8_t twice = TimesTwo(s);
    uint32_t column = uint32_t(twice) | (uint32_t(s) << 8) | (uint32_t(s) << 16) |
                      (uint32_t(uint8_t(twice ^ s)) << 24);
    for (int r = 0; r < 4; r++) g_encrypt[r][v] = Rol32(column, 8 * r);
  }
  g_encryptReady = true;
}

void EncryptBlockPortable(const uint8_t* roundKeys, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t(*te)[256] = g_encrypt;
  const uint8_t* sbox = AesSbox();
  const uint8_t* rk = roundKeys;
  uint32_t s0 = LoadWord(in) ^ LoadWord(rk);
  uint32_t s1 = LoadWord(in + 4) ^ LoadWord(rk + 4);
  uint32_t s2 = LoadWord(in + 8) ^ LoadWord(rk + 8);
  uint32_t s3 = LoadWord(in + 12) ^ LoadWord(rk + 12);
  // ShiftRows: row r of output column c comes from input column c + r.
  for (int round = 1; round < 10; round++) {
    rk += 16;
    uint32_t t0 = te[0][s0 & 0xFF] ^ te[1][(s1 >> 8) & 0xFF] ^ te[2][(s2 >> 16) & 0xFF] ^
                  te[3][s3 >> 24] ^ LoadWord(rk);
    uint32_t t1 = te[0][s1 & 0xFF] ^ te[1][(s2 >> 8) & 0xFF] ^ te[2][(s3 >> 16) & 0xFF] ^
                  te[3][s0 >> 24] ^ LoadWord(rk + 4);
    uint32_t t2 = te[0][s2 & 0xFF] ^ te[1][(s3 >> 8) & 0xFF] ^ te[2][(s0 >> 16) & 0xFF] ^
                  te[3][s1 >> 24] ^ LoadWord(rk + 8);
    uint32_t t3 = te[0][s3 & 0xFF] ^ te[1][(s0 >> 8) & 0xFF] ^ te[2][(s1 >> 16) & 0xFF] ^
                  te[3][s2 >> 24] ^ LoadWord(rk + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 16;
  auto last = [sbox](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(sbox[a & 0xFF]) | (uint32_t(sbox[(b >> 8) & 0xFF]) << 8) |
           (uint32_t(sbox[(c >> 16) & 0xFF]) << 16) | (uint32_t(sbox[d >> 24]) << 24);
  };
  StoreWord(out, last(s0, s1, s2, s3) ^ LoadWord(rk));
  StoreWord(out + 4, last(s1, s2, s3, s0) ^ LoadWord(rk + 4));
  StoreWord(out + 8, last(s2, s3, s0, s1) ^ LoadWord(rk + 8));
  StoreWord(out + 12, last(s3, s0, s1, s2) ^ LoadWord(rk + 12));
}

}  // namespace

void AesEncryptor::InitTables() { BuildEncryptTables(); }

AesEncryptor::AesEncryptor() {
  BuildEncryptTables();
  MemFill(roundKeys_, 0, sizeof(roundKeys_));
  MemFill(chain_, 0, sizeof(chain_));
}

AesEncryptor::~AesEncryptor() {
  SecureWipe(roundKeys_, sizeof(roundKeys_));
  SecureWipe(chain_, sizeof(chain_));
}

void AesEncryptor::SetKey(const uint8_t key[16], const uint8_t iv[16]) {
  uint32_t w[44];
  ExpandAesKey(key, w);
  for (int i = 0; i < 44; i++) StoreWord(roundKeys_ + 4 * i, w[i]);
  SecureWipe(w, sizeof(w));
  MemCopy(chain_, iv, sizeof(chain_));
}

void AesEncryptor::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  EncryptBlockPortable(roundKeys_, in, out);
}

size_t AesEncryptor::EncryptCbc(uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  size_t blocks = length / 16;
  if (AesHardwareSelected()) {
    EncryptCbcHardware(roundKeys_, chain_, data, blocks);
    return blocks * 16;
  }
  for (size_t n = 0; n < blocks; n++) {
    uint8_t* block = data + 16 * n;
    for (int i = 0; i < 16; i++) block[i] ^= chain_[i];
    EncryptBlockPortable(roundKeys_, block, block);
    MemCopy(chain_, block, 16);
  }
  return blocks * 16;
}
