/*
 * Encrypts 16-byte blocks with AES-128 and chains them in CBC mode. The constructor makes sure the
 * shared S-box exists, SetKey expands the key into eleven round keys and loads the chaining value,
 * and EncryptCbc then runs each block through EncryptBlock. SetKey must come before any
 * encryption, and calling it again starts a new chain.
 */
#include "pack/AesEncryptor.h"

#include "platform/Strings.h"

namespace {

// The S-box is derived once from the field arithmetic rather than typed in, so a typo cannot
// make archives that only this maker can read.
uint8_t sbox[256];
bool tablesReady = false;

// Doubling in the AES field: a bit shifted out of the top is folded back in as 0x1B, so 0x80
// becomes 0x1B.
uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t RotateLeft8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

void BuildTables() {
  if (tablesReady) return;
  // Walk the multiplicative group with generator 3; its inverse walks with 0xF6 (3^-1).
  uint8_t p = 1, q = 1;
  // p and q stay inverses of each other, and p visits every nonzero byte once before returning to
  // 1. The first step gives p = 3 and q = 0xF6, from which sbox[3] becomes 0x7B.
  do {
    p = static_cast<uint8_t>(p ^ Times2(p));  // p *= 3
    q ^= static_cast<uint8_t>(q << 1);        // q /= 3
    q ^= static_cast<uint8_t>(q << 2);
    q ^= static_cast<uint8_t>(q << 4);
    if (q & 0x80) q ^= 0x09;
    uint8_t x = static_cast<uint8_t>(q ^ RotateLeft8(q, 1) ^ RotateLeft8(q, 2) ^ RotateLeft8(q, 3) ^
                                     RotateLeft8(q, 4));
    sbox[p] = static_cast<uint8_t>(x ^ 0x63);
  } while (p != 1);
  // Zero has no inverse and the walk never reaches it, so its entry is set by hand.
  sbox[0] = 0x63;
  tablesReady = true;
}

void SubShiftRows(uint8_t s[16]) {
  for (int i = 0; i < 16; ++i) s[i] = sbox[s[i]];
  // State byte index = row + 4 * column; row r moves left by r columns.
  uint8_t t = s[1];
  s[1] = s[5]; s[5] = s[9]; s[9] = s[13]; s[13] = t;
  t = s[2]; s[2] = s[10]; s[10] = t;
  t = s[6]; s[6] = s[14]; s[14] = t;
  t = s[3]; s[3] = s[15]; s[15] = s[11]; s[11] = s[7]; s[7] = t;
}

void MixColumns(uint8_t s[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = s + 4 * c;
    uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    uint8_t all = static_cast<uint8_t>(a0 ^ a1 ^ a2 ^ a3);
    // Equals 2*a0 ^ 3*a1 ^ a2 ^ a3 with a single doubling. The column was copied first because
    // every output byte needs all four old values.
    col[0] = static_cast<uint8_t>(a0 ^ all ^ Times2(static_cast<uint8_t>(a0 ^ a1)));
    col[1] = static_cast<uint8_t>(a1 ^ all ^ Times2(static_cast<uint8_t>(a1 ^ a2)));
    col[2] = static_cast<uint8_t>(a2 ^ all ^ Times2(static_cast<uint8_t>(a2 ^ a3)));
    col[3] = static_cast<uint8_t>(a3 ^ all ^ Times2(static_cast<uint8_t>(a3 ^ a0)));
  }
}

void AddRoundKey(uint8_t s[16], const uint8_t* k) {
  for (int i = 0; i < 16; ++i) s[i] ^= k[i];
}

}  // namespace

AesEncryptor::AesEncryptor() {
  BuildTables();
  MemFill(roundKeys_, 0, sizeof(roundKeys_));
  MemFill(chain_, 0, sizeof(chain_));
}

AesEncryptor::~AesEncryptor() {
  SecureWipe(roundKeys_, sizeof(roundKeys_));
  SecureWipe(chain_, sizeof(chain_));
}

void AesEncryptor::SetKey(const uint8_t key[16], const uint8_t iv[16]) {
  MemCopy(roundKeys_, key, 16);
  uint8_t rcon = 1;
  for (int i = 16; i < 176; i += 4) {
    uint8_t t[4] = {roundKeys_[i - 4], roundKeys_[i - 3], roundKeys_[i - 2], roundKeys_[i - 1]};
    // The first word of each round key also gets a byte rotation, the S-box and a round constant,
    // which doubles each time from 1 up to 0x36 in the tenth.
    if (i % 16 == 0) {
      uint8_t first = t[0];
      t[0] = static_cast<uint8_t>(sbox[t[1]] ^ rcon);
      t[1] = sbox[t[2]];
      t[2] = sbox[t[3]];
      t[3] = sbox[first];
      rcon = Times2(rcon);
    }
    for (int j = 0; j < 4; ++j) roundKeys_[i + j] = static_cast<uint8_t>(roundKeys_[i - 16 + j] ^ t[j]);
  }
  MemCopy(chain_, iv, 16);
}

void AesEncryptor::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  uint8_t s[16];
  // Working on a copy lets in and out be the same buffer, as EncryptCbc passes them.
  MemCopy(s, in, 16);
  AddRoundKey(s, roundKeys_);
  for (int round = 1; round < 10; ++round) {
    SubShiftRows(s);
    MixColumns(s);
    AddRoundKey(s, roundKeys_ + 16 * round);
  }
  // The last round has no MixColumns, as AES defines it.
  SubShiftRows(s);
  AddRoundKey(s, roundKeys_ + 160);
  MemCopy(out, s, 16);
  SecureWipe(s, sizeof(s));
}

size_t AesEncryptor::EncryptCbc(uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  size_t blocks = length / 16;
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t* block = data + 16 * b;
    for (int i = 0; i < 16; ++i) block[i] ^= chain_[i];
    EncryptBlock(block, block);
    // The ciphertext is kept for the next block, which may arrive in a later call.
    MemCopy(chain_, block, 16);
  }
  // For 40 bytes this returns 32, and the last 8 remain plain.
  return blocks * 16;
}
