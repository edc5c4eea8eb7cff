// SHA-1 with the in-place message schedule that version-29 key derivation depends on.
#include "crypt/Sha1.h"

#include "crypt/Sha1Backend.h"
#include "platform/Strings.h"

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBigEndian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreLittleEndian(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

bool g_useHardware = true;  // whenever the processor has it

}  // namespace

void Sha1::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xEFCDAB89;
  state_[2] = 0x98BADCFE;
  state_[3] = 0x10325476;
  state_[4] = 0xC3D2E1F0;
  bitCountLow_ = 0;
  bitCountHigh_ = 0;
}

// The schedule lives in a 16-word ring: W[t] replaces W[t-16] in slot t mod 16, so after round 79
// slot k holds W[64+k]. That ring is exactly what an in-place block must be left holding.
static void CompressBlockPortable(uint32_t state[5], uint8_t* bytes, bool preserveInput) {
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = LoadBigEndian(bytes + 4 * t);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

#define ZEB_SHA1_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ \
                                         w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define ZEB_SHA1_R0(v, x, y, z, u, t) \
  u += ((x & (y ^ z)) ^ z) + w[t] + 0x5A827999 + Rol(v, 5); x = Rol(x, 30);
#define ZEB_SHA1_R1(v, x, y, z, u, t) \
  u += ((x & (y ^ z)) ^ z) + ZEB_SHA1_W(t) + 0x5A827999 + Rol(v, 5); x = Rol(x, 30);
#define ZEB_SHA1_R2(v, x, y, z, u, t) \
  u += (x ^ y ^ z) + ZEB_SHA1_W(t) + 0x6ED9EBA1 + Rol(v, 5); x = Rol(x, 30);
#define ZEB_SHA1_R3(v, x, y, z, u, t) \
  u += (((x | y) & z) | (x & y)) + ZEB_SHA1_W(t) + 0x8F1BBCDC + Rol(v, 5); x = Rol(x, 30);
#define ZEB_SHA1_R4(v, x, y, z, u, t) \
  u += (x ^ y ^ z) + ZEB_SHA1_W(t) + 0xCA62C1D6 + Rol(v, 5); x = Rol(x, 30);

  ZEB_SHA1_R0(a, b, c, d, e, 0) ZEB_SHA1_R0(e, a, b, c, d, 1) ZEB_SHA1_R0(d, e, a, b, c, 2)
  ZEB_SHA1_R0(c, d, e, a, b, 3) ZEB_SHA1_R0(b, c, d, e, a, 4) ZEB_SHA1_R0(a, b, c, d, e, 5)
  ZEB_SHA1_R0(e, a, b, c, d, 6) ZEB_SHA1_R0(d, e, a, b, c, 7) ZEB_SHA1_R0(c, d, e, a, b, 8)
  ZEB_SHA1_R0(b, c, d, e, a, 9) ZEB_SHA1_R0(a, b, c, d, e, 10) ZEB_SHA1_R0(e, a, b, c, d, 11)
  ZEB_SHA1_R0(d, e, a, b, c, 12) ZEB_SHA1_R0(c, d, e, a, b, 13) ZEB_SHA1_R0(b, c, d, e, a, 14)
  ZEB_SHA1_R0(a, b, c, d, e, 15) ZEB_SHA1_R1(e, a, b, c, d, 16) ZEB_SHA1_R1(d, e, a, b, c, 17)
  ZEB_SHA1_R1(c, d, e, a, b, 18) ZEB_SHA1_R1(b, c, d, e, a, 19)

  ZEB_SHA1_R2(a, b, c, d, e, 20) ZEB_SHA1_R2(e, a, b, c, d, 21) ZEB_SHA1_R2(d, e, a, b, c, 22)
  ZEB_SHA1_R2(c, d, e, a, b, 23) ZEB_SHA1_R2(b, c, d, e, a, 24) ZEB_SHA1_R2(a, b, c, d, e, 25)
  ZEB_SHA1_R2(e, a, b, c, d, 26) ZEB_SHA1_R2(d, e, a, b, c, 27) ZEB_SHA1_R2(c, d, e, a, b, 28)
  ZEB_SHA1_R2(b, c, d, e, a, 29) ZEB_SHA1_R2(a, b, c, d, e, 30) ZEB_SHA1_R2(e, a, b, c, d, 31)
  ZEB_SHA1_R2(d, e, a, b, c, 32) ZEB_SHA1_R2(c, d, e, a, b, 33) ZEB_SHA1_R2(b, c, d, e, a, 34)
  ZEB_SHA1_R2(a, b, c, d, e, 35) ZEB_SHA1_R2(e, a, b, c, d, 36) ZEB_SHA1_R2(d, e, a, b, c, 37)
  ZEB_SHA1_R2(c, d, e, a, b, 38) ZEB_SHA1_R2(b, c, d, e, a, 39)

  ZEB_SHA1_R3(a, b, c, d, e, 40) ZEB_SHA1_R3(e, a, b, c, d, 41) ZEB_SHA1_R3(d, e, a, b, c, 42)
  ZEB_SHA1_R3(c, d, e, a, b, 43) ZEB_SHA1_R3(b, c, d, e, a, 44) ZEB_SHA1_R3(a, b, c, d, e, 45)
  ZEB_SHA1_R3(e, a, b, c, d, 46) ZEB_SHA1_R3(d, e, a, b, c, 47) ZEB_SHA1_R3(c, d, e, a, b, 48)
  ZEB_SHA1_R3(b, c, d, e, a, 49) ZEB_SHA1_R3(a, b, c, d, e, 50) ZEB_SHA1_R3(e, a, b, c, d, 51)
  ZEB_SHA1_R3(d, e, a, b, c, 52) ZEB_SHA1_R3(c, d, e, a, b, 53) ZEB_SHA1_R3(b, c, d, e, a, 54)
  ZEB_SHA1_R3(a, b, c, d, e, 55) ZEB_SHA1_R3(e, a, b, c, d, 56) ZEB_SHA1_R3(d, e, a, b, c, 57)
  ZEB_SHA1_R3(c, d, e, a, b, 58) ZEB_SHA1_R3(b, c, d, e, a, 59)

  ZEB_SHA1_R4(a, b, c, d, e, 60) ZEB_SHA1_R4(e, a, b, c, d, 61) ZEB_SHA1_R4(d, e, a, b, c, 62)
  ZEB_SHA1_R4(c, d, e, a, b, 63) ZEB_SHA1_R4(b, c, d, e, a, 64) ZEB_SHA1_R4(a, b, c, d, e, 65)
  ZEB_SHA1_R4(e, a, b, c, d, 66) ZEB_SHA1_R4(d, e, a, b, c, 67) ZEB_SHA1_R4(c, d, e, a, b, 68)
  ZEB_SHA1_R4(b, c, d, e, a, 69) ZEB_SHA1_R4(a, b, c, d, e, 70) ZEB_SHA1_R4(e, a, b, c, d, 71)
  ZEB_SHA1_R4(d, e, a, b, c, 72) ZEB_SHA1_R4(c, d, e, a, b, 73) ZEB_SHA1_R4(b, c, d, e, a, 74)
  ZEB_SHA1_R4(a, b, c, d, e, 75) ZEB_SHA1_R4(e, a, b, c, d, 76) ZEB_SHA1_R4(d, e, a, b, c, 77)
  ZEB_SHA1_R4(c, d, e, a, b, 78) ZEB_SHA1_R4(b, c, d, e, a, 79)

#undef ZEB_SHA1_W
#undef ZEB_SHA1_R0
#undef ZEB_SHA1_R1
#undef ZEB_SHA1_R2
#undef ZEB_SHA1_R3
#undef ZEB_SHA1_R4

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;

  if (!preserveInput) {
    for (int k = 0; k < 16; k++) StoreLittleEndian(bytes + 4 * k, w[k]);
  }
}

void Sha1::CompressBlock(uint32_t state[5], uint8_t* bytes, bool preserveInput) {
  if (Sha1HardwareSelected()) {
    CompressBlockHardware(state, bytes, preserveInput);
  } else {
    CompressBlockPortable(state, bytes, preserveInput);
  }
}

bool ForceSha1Hardware(bool useHardware) {
  if (useHardware && !Sha1HardwareAvailable()) return false;
  g_useHardware = useHardware;
  return true;
}

bool Sha1HardwareSelected() { return g_useHardware && Sha1HardwareAvailable(); }

void Sha1::Update(uint8_t* data, size_t length, bool preserveInput) {
  size_t j = (bitCountLow_ >> 3) & 63;
  uint64_t bits = ((uint64_t(bitCountHigh_) << 32) | bitCountLow_) + uint64_t(length) * 8;
  bitCountLow_ = uint32_t(bits);
  bitCountHigh_ = uint32_t(bits >> 32);

  size_t i = 0;
  if (j + length >= kBlockSize) {
    i = kBlockSize - j;
    MemCopy(block_ + j, data, i);
    // The context's own block is private scratch: leaving it untouched is indistinguishable.
    CompressBlock(state_, block_, true);
    for (; i + kBlockSize - 1 < length; i += kBlockSize) CompressBlock(state_, data + i, preserveInput);
    j = 0;
  }
  if (i < length) MemCopy(block_ + j, data + i, length - i);
}

void Sha1::Final(uint32_t digest[5], bool preserveInput) {
  uint8_t count[8];
  for (int k = 0; k < 4; k++) {
    count[k] = uint8_t(bitCountHigh_ >> (24 - 8 * k));
    count[4 + k] = uint8_t(bitCountLow_ >> (24 - 8 * k));
  }
  // 0x80 and the zeros up to 56 bytes into a block, in one Update. It never reaches a whole block
  // past the boundary, so no bytes of `padding` are taken in place.
  uint8_t padding[kBlockSize] = {0x80};
  size_t used = (bitCountLow_ >> 3) & 63;
  size_t padLength = used < 56 ? 56 - used : 120 - used;
  Update(padding, padLength, preserveInput);
  Update(count, sizeof(count), preserveInput);

  for (int k = 0; k < 5; k++) digest[k] = state_[k];
  SecureWipe(state_, sizeof(state_));
  SecureWipe(block_, sizeof(block_));
  bitCountLow_ = 0;
  bitCountHigh_ = 0;
}
