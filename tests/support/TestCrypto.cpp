/*
 * Builds the encrypted side of test archives from first principles. DeriveKey feeds the password
 * and salt through Sha1Stream many times to get a key and an IV, and EncryptCbc expands that key
 * and chains EncryptBlock over the data; EncryptWithPassword joins the two and adds the padding.
 * The S-box is computed on first use and derived keys are cached, since both are costly and the
 * same for each repeat. Nothing here decrypts.
 */
#include "support/TestCrypto.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace testcrypto {
namespace {

// `n` must lie between 1 and 31: a shift by 32 is undefined for a 32-bit value.
uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

class Sha1Stream {
 public:
  void Update(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      block_[used_++] = data[i];
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
    length_ += size;
  }

  // Pads and finishes a copy, so the stream itself can take more data afterwards. DeriveKey relies
  // on this to read digests midway.
  std::array<uint32_t, 5> Final() const {
    Sha1Stream copy = *this;
    // Taken from this object's length, since the padding fed to the copy counts towards the copy's
    // own length_.
    const uint64_t bits = length_ * 8;
    const uint8_t pad = 0x80;
    // The marker byte is followed by zeros up to position 56, which leaves 8 bytes for the bit
    // count. A 3-byte message gets 52 zeros; with more than 56 bytes used after the marker, the
    // zeros run on through a whole further block.
    copy.Update(&pad, 1);
    const uint8_t zero = 0;
    while (copy.used_ != 56) copy.Update(&zero, 1);
    // The length goes in high byte first, and its last byte fills the block, so the final Compress
    // runs inside Update.
    for (int i = 7; i >= 0; --i) {
      uint8_t byte = static_cast<uint8_t>(bits >> (i * 8));
      copy.Update(&byte, 1);
    }
    return copy.h_;
  }

 private:
  void Compress() {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      w[i] = (uint32_t(block_[4 * i]) << 24) | (uint32_t(block_[4 * i + 1]) << 16) |
             (uint32_t(block_[4 * i + 2]) << 8) | block_[4 * i + 3];
    }
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      uint32_t t = Rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = t;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
  }

  std::array<uint32_t, 5> h_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint8_t block_[64] = {};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

// ---- AES-128 encryption, written from the standard's description. -------------------------

uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Multiplies in the AES field: `a` is doubled once per bit of `b` and added by XOR where the bit
// is set. For 0x57 times 0x13, bits 0, 1 and 4 pick 0x57, 0xAE and 0x07, giving 0xFE.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t result = 0;
  while (b != 0) {
    if (b & 1) result ^= a;
    a = Times2(a);
    b >>= 1;
  }
  return result;
}

struct SBox {
  uint8_t table[256];
  // Finds each inverse by trying all candidates. Zero has none and keeps 0, so table[0] is 0x63.
  // For x = 1 the inverse is 1, the rotations XOR to 0x1F, and the entry is 0x7C.
  SBox() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inverse = 0;
      for (int y = 1; y < 256 && x != 0; ++y) {
        if (Multiply(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inverse = static_cast<uint8_t>(y);
          break;
        }
      }
      uint8_t s = inverse;
      uint8_t result = s;
      for (int i = 1; i <= 4; ++i) result ^= static_cast<uint8_t>((s << i) | (s >> (8 - i)));
      table[x] = static_cast<uint8_t>(result ^ 0x63);
    }
  }
};

const SBox& Box() {
  static const SBox box;
  return box;
}

// Fills eleven 16-byte round keys, four bytes at a time, each word being the one 16 bytes back
// XORed with the previous word.
void ExpandKey(const std::array<uint8_t, 16>& key, uint8_t roundKeys[176]) {
  const uint8_t* s = Box().table;
  std::memcpy(roundKeys, key.data(), 16);
  uint8_t rcon = 1;
  for (int i = 16; i < 176; i += 4) {
    uint8_t t[4] = {roundKeys[i - 4], roundKeys[i - 3], roundKeys[i - 2], roundKeys[i - 1]};
    // The first word of each round key is rotated, substituted and mixed with rcon. This happens
    // ten times, with rcon running 1, 2, 4 up to 0x80 and then 0x1B and 0x36.
    if (i % 16 == 0) {
      uint8_t first = t[0];
      t[0] = static_cast<uint8_t>(s[t[1]] ^ rcon);
      t[1] = s[t[2]];
      t[2] = s[t[3]];
      t[3] = s[first];
      rcon = Times2(rcon);
    }
    for (int j = 0; j < 4; ++j) roundKeys[i + j] = static_cast<uint8_t>(roundKeys[i - 16 + j] ^ t[j]);
  }
}

void EncryptBlock(const uint8_t roundKeys[176], uint8_t state[16]) {
  const uint8_t* s = Box().table;
  for (int i = 0; i < 16; ++i) state[i] ^= roundKeys[i];
  for (int round = 1; round <= 10; ++round) {
    uint8_t t[16];
    // SubBytes and ShiftRows: byte i is row i % 4, column i / 4.
    for (int column = 0; column < 4; ++column) {
      // Row r moves left by r columns: t[13], row 1 of column 3, comes from state[1], row 1 of
      // column 0.
      for (int row = 0; row < 4; ++row) t[column * 4 + row] = s[state[((column + row) % 4) * 4 + row]];
    }
    // The tenth round has no column mixing, as AES prescribes.
    if (round != 10) {
      for (int column = 0; column < 4; ++column) {
        uint8_t* c = t + column * 4;
        uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
        c[0] = static_cast<uint8_t>(Times2(a0) ^ Times2(a1) ^ a1 ^ a2 ^ a3);
        c[1] = static_cast<uint8_t>(a0 ^ Times2(a1) ^ Times2(a2) ^ a2 ^ a3);
        c[2] = static_cast<uint8_t>(a0 ^ a1 ^ Times2(a2) ^ Times2(a3) ^ a3);
        c[3] = static_cast<uint8_t>(Times2(a0) ^ a0 ^ a1 ^ a2 ^ Times2(a3));
      }
    }
    for (int i = 0; i < 16; ++i) state[i] = static_cast<uint8_t>(t[i] ^ roundKeys[round * 16 + i]);
  }
}

}  // namespace

std::array<uint8_t, 20> Sha1(const uint8_t* data, size_t size) {
  Sha1Stream stream;
  stream.Update(data, size);
  std::array<uint32_t, 5> h = stream.Final();
  std::array<uint8_t, 20> out{};
  // Words are written high byte first: byte 5 is h[1] shifted right by 16.
  for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

KeyAndIv DeriveKey(const std::string& password, const uint8_t* salt) {
  // Derivations are slow on purpose; tests reuse a few passwords many times.
  static std::map<std::string, KeyAndIv> cache;
  // A salt takes 8 characters and its absence only one, so the same password with and without a
  // salt has separate entries.
  std::string cacheKey = password + '\0' + (salt ? std::string(reinterpret_cast<const char*>(salt), 8) : "-");
  auto found = cache.find(cacheKey);
  if (found != cache.end()) return found->second;

  std::vector<uint8_t> raw;
  for (char c : password) {
    // Each character is widened to two bytes by adding a zero byte, which matches UTF-16 only
    // below 0x80.
    if (static_cast<unsigned char>(c) >= 0x80) throw std::invalid_argument("ASCII passwords only");
    raw.push_back(static_cast<uint8_t>(c));
    raw.push_back(0);
  }
  if (salt != nullptr) raw.insert(raw.end(), salt, salt + 8);

  KeyAndIv result{};
  Sha1Stream stream;
  for (uint32_t i = 0; i < 0x40000; ++i) {
    stream.Update(raw.data(), raw.size());
    const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                static_cast<uint8_t>(i >> 16)};
    stream.Update(counter, 3);
    // Sixteen times, at rounds 0, 0x4000, 0x8000 and so on, the low byte of the running digest's
    // fifth word becomes the next IV byte.
    if (i % 0x4000 == 0) result.iv[i / 0x4000] = static_cast<uint8_t>(stream.Final()[4]);
  }
  std::array<uint32_t, 5> d = stream.Final();
  for (int k = 0; k < 4; ++k) {
    // Key bytes come from each word low byte first, the reverse of what Sha1 does: key[0] is the
    // low byte of d[0].
    for (int m = 0; m < 4; ++m) result.key[4 * k + m] = static_cast<uint8_t>(d[k] >> (8 * m));
  }
  cache[cacheKey] = result;
  return result;
}

void EncryptCbc(const std::array<uint8_t, 16>& key, std::array<uint8_t, 16>& chain, uint8_t* data,
                size_t size) {
  // Checked before anything is changed, so a refused call leaves both `data` and `chain` as they
  // were.
  if (size % 16 != 0) throw std::invalid_argument("CBC data must be whole blocks");
  uint8_t roundKeys[176];
  ExpandKey(key, roundKeys);
  for (size_t offset = 0; offset < size; offset += 16) {
    uint8_t* block = data + offset;
    for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
    EncryptBlock(roundKeys, block);
    std::memcpy(chain.data(), block, 16);
  }
}

std::vector<uint8_t> EncryptWithPassword(const std::string& password, const uint8_t* salt,
                                         std::vector<uint8_t> data) {
  // Rounds up to whole blocks: 17 bytes become 32, 16 stay 16 and 0 stay 0. The original length is
  // not recorded, so the caller must keep it.
  data.resize((data.size() + 15) / 16 * 16, 0);
  KeyAndIv keys = DeriveKey(password, salt);
  std::array<uint8_t, 16> chain = keys.iv;
  EncryptCbc(keys.key, chain, data.data(), data.size());
  return data;
}

}  // namespace testcrypto
