// AES-128: the tables and key expansion both directions share, CBC decryption on the portable
// table path, and the choice of path. Encryption lives in AesEncryptor.cpp, which only the maker
// links.
//
// Round keys are kept as the equivalent inverse cipher uses them (FIPS-197 5.3.5), in the order
// of use: the last encryption key first, keys 9..1 passed through InvMixColumns, the cipher key
// last. AES-NI's aesdec takes exactly this schedule, so both paths share it. Words are read
// little-endian: byte 4c+r of a block (row r, column c) is bits 8r..8r+7 of column word c.
#include "crypt/Aes.h"

#include "crypt/AesBackend.h"
#include "platform/Strings.h"

namespace {

struct AesTables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  // decrypt[r][x]: the InvMixColumns column for InvSubBytes(x) standing in row r.
  uint32_t decrypt[4][256];
};

AesTables g_tables;  // built once; sbox[0] == 0x63 marks them complete
AesPath g_path = AesPath::kAuto;

inline uint8_t TimesTwo(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = TimesTwo(a);
    b >>= 1;
  }
  return product;
}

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

inline uint32_t SubWord(uint32_t w) {
  const uint8_t* s = g_tables.sbox;
  return uint32_t(s[w & 0xFF]) | (uint32_t(s[(w >> 8) & 0xFF]) << 8) |
         (uint32_t(s[(w >> 16) & 0xFF]) << 16) | (uint32_t(s[w >> 24]) << 24);
}

// InvMixColumns of one column: sbox[] undoes the inverse S-box folded into the decryption tables.
inline uint32_t InverseMixColumn(uint32_t w) {
  const uint8_t* s = g_tables.sbox;
  return g_tables.decrypt[0][s[w & 0xFF]] ^ g_tables.decrypt[1][s[(w >> 8) & 0xFF]] ^
         g_tables.decrypt[2][s[(w >> 16) & 0xFF]] ^ g_tables.decrypt[3][s[w >> 24]];
}

void DecryptBlockPortable(const uint8_t* roundKeys, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t(*td)[256] = g_tables.decrypt;
  const uint8_t* is = g_tables.inverseSbox;
  const uint8_t* rk = roundKeys;
  uint32_t s0 = LoadWord(in) ^ LoadWord(rk);
  uint32_t s1 = LoadWord(in + 4) ^ LoadWord(rk + 4);
  uint32_t s2 = LoadWord(in + 8) ^ LoadWord(rk + 8);
  uint32_t s3 = LoadWord(in + 12) ^ LoadWord(rk + 12);
  // InvShiftRows: row r of output column c comes from input column c - r.
  for (int round = 1; round < 10; round++) {
    rk += 16;
    uint32_t t0 = td[0][s0 & 0xFF] ^ td[1][(s3 >> 8) & 0xFF] ^ td[2][(s2 >> 16) & 0xFF] ^
                  td[3][s1 >> 24] ^ LoadWord(rk);
    uint32_t t1 = td[0][s1 & 0xFF] ^ td[1][(s0 >> 8) & 0xFF] ^ td[2][(s3 >> 16) & 0xFF] ^
                  td[3][s2 >> 24] ^ LoadWord(rk + 4);
    uint32_t t2 = td[0][s2 & 0xFF] ^ td[1][(s1 >> 8) & 0xFF] ^ td[2][(s0 >> 16) & 0xFF] ^
                  td[3][s3 >> 24] ^ LoadWord(rk + 8);
    uint32_t t3 = td[0][s3 & 0xFF] ^ td[1][(s2 >> 8) & 0xFF] ^ td[2][(s1 >> 16) & 0xFF] ^
                  td[3][s0 >> 24] ^ LoadWord(rk + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 16;
  auto last = [is](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(is[a & 0xFF]) | (uint32_t(is[(b >> 8) & 0xFF]) << 8) |
           (uint32_t(is[(c >> 16) & 0xFF]) << 16) | (uint32_t(is[d >> 24]) << 24);
  };
  StoreWord(out, last(s0, s3, s2, s1) ^ LoadWord(rk));
  StoreWord(out + 4, last(s1, s0, s3, s2) ^ LoadWord(rk + 4));
  StoreWord(out + 8, last(s2, s1, s0, s3) ^ LoadWord(rk + 8));
  StoreWord(out + 12, last(s3, s2, s1, s0) ^ LoadWord(rk + 12));
}

}  // namespace

void AesDecryptor::InitTables() {
  if (g_tables.sbox[0] == 0x63) return;

  // Powers and logarithms of the generator 3 give the multiplicative inverses.
  uint8_t power[255];
  uint8_t logarithm[256] = {0};
  uint8_t x = 1;
  for (int i = 0; i < 255; i++) {
    power[i] = x;
    logarithm[x] = uint8_t(i);
    x ^= TimesTwo(x);
  }
  uint8_t sbox[256];
  for (int v = 0; v < 256; v++) {
    uint8_t inverse = v == 0 ? 0 : power[(255 - logarithm[v]) % 255];
    uint8_t s = inverse;
    for (int shift = 1; shift <= 4; shift++) s ^= uint8_t((inverse << shift) | (inverse >> (8 - shift)));
    sbox[v] = uint8_t(s ^ 0x63);
  }
  for (int v = 0; v < 256; v++) g_tables.inverseSbox[sbox[v]] = uint8_t(v);
  for (int v = 0; v < 256; v++) {
    uint8_t y = g_tables.inverseSbox[v];
    uint32_t column = uint32_t(Multiply(y, 0x0E)) | (uint32_t(Multiply(y, 0x09)) << 8) |
                      (uint32_t(Multiply(y, 0x0D)) << 16) | (uint32_t(Multiply(y, 0x0B)) << 24);
    for (int r = 0; r < 4; r++) g_tables.decrypt[r][v] = Rol32(column, 8 * r);
  }
  // sbox[0] last: it is the "built" mark.
  for (int v = 255; v >= 0; v--) g_tables.sbox[v] = sbox[v];
}

AesDecryptor::AesDecryptor() {
  InitTables();
  MemFill(roundKeys_, 0, sizeof(roundKeys_));
  MemFill(chain_, 0, sizeof(chain_));
}

AesDecryptor::~AesDecryptor() {
  SecureWipe(roundKeys_, sizeof(roundKeys_));
  SecureWipe(chain_, sizeof(chain_));
}

void ExpandAesKey(const uint8_t key[16], uint32_t words[44]) {
  AesDecryptor::InitTables();
  for (int i = 0; i < 4; i++) words[i] = LoadWord(key + 4 * i);
  uint8_t roundConstant = 1;
  for (int i = 4; i < 44; i++) {
    uint32_t t = words[i - 1];
    if (i % 4 == 0) {
      t = SubWord((t >> 8) | (t << 24)) ^ roundConstant;  // RotWord, SubWord, Rcon
      roundConstant = TimesTwo(roundConstant);
    }
    words[i] = words[i - 4] ^ t;
  }
}

const uint8_t* AesSbox() {
  AesDecryptor::InitTables();
  return g_tables.sbox;
}

void AesDecryptor::SetKey(const uint8_t key[16], const uint8_t iv[16]) {
  uint32_t w[44];
  ExpandAesKey(key, w);
  for (int r = 0; r <= 10; r++) {
    const uint32_t* source = w + 4 * (10 - r);
    for (int c = 0; c < 4; c++) {
      uint32_t word = (r == 0 || r == 10) ? source[c] : InverseMixColumn(source[c]);
      StoreWord(roundKeys_ + 16 * r + 4 * c, word);
    }
  }
  SecureWipe(w, sizeof(w));
  MemCopy(chain_, iv, sizeof(chain_));
}

size_t AesDecryptor::DecryptCbc(uint8_t* data, int64_t length) {
  if (data == nullptr || length <= 0) return 0;
  size_t blocks = size_t(length / 16);
  if (AesHardwareSelected()) {
    DecryptCbcHardware(roundKeys_, chain_, data, blocks);
    return blocks * 16;
  }
  uint8_t cipher[16];
  for (size_t n = 0; n < blocks; n++) {
    uint8_t* block = data + 16 * n;
    MemCopy(cipher, block, 16);
    DecryptBlockPortable(roundKeys_, cipher, block);
    for (int i = 0; i < 16; i++) block[i] ^= chain_[i];
    MemCopy(chain_, cipher, 16);
  }
  return blocks * 16;
}

bool ForceAesPath(AesPath path) {
  if (path == AesPath::kHardware && !AesHardwareAvailable()) return false;
  g_path = path;
  return true;
}

bool AesHardwareSelected() {
  if (g_path == AesPath::kPortable) return false;
  return AesHardwareAvailable();
}
