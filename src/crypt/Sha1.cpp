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
// Rolled up rather than unrolled: this is only the fallback for processors without the SHA
// instructions, and the unrolled form cost the self-extractor about 5 KB.
static void CompressBlockPortable(uint32_t state[5], uint8_t* bytes, bool preserveInput) {
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = LoadBigEndian(bytes + 4 * t);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; t++) {
    uint32_t& slot = w[t & 15];
    if (t >= 16) slot = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ slot, 1);
    uint32_t mix;
    if (t < 20) {
      mix = ((b & (c ^ d)) ^ d) + 0x5A827999;
    } else if (t < 40) {
      mix = (b ^ c ^ d) + 0x6ED9EBA1;
    } else if (t < 60) {
      mix = (((b | c) & d) | (b & c)) + 0x8F1BBCDC;
    } else {
      mix = (b ^ c ^ d) + 0xCA62C1D6;
    }
    uint32_t next = Rol(a, 5) + mix + e + slot;
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = next;
  }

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
