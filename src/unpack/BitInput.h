// Most-significant-bit-first reading over a 32 KiB byte buffer. The LZ decoder keeps it filled
// from the data pipeline; filter definitions and filter bytecode fill it from memory.
#pragma once

#include <cstring>

#include "platform/Types.h"

// A read position in a byte buffer. Hot loops copy it into a local, which the compiler can keep
// in registers although the window bytes they write may alias anything.
struct BitCursor {
  uint8_t* buffer = nullptr;
  int32_t bytePos = 0;  // the byte holding the next unread bit
  int32_t bitPos = 0;   // bits of that byte already consumed, from the most significant

  // The next 16 bits without consuming them. They lie in the three bytes from bytePos on; one
  // big-endian load of four is cheaper than three single ones.
  uint32_t Peek16() const {
    uint32_t bits;
    std::memcpy(&bits, buffer + bytePos, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    bits = __builtin_bswap32(bits);
#endif
    return (bits >> (16 - bitPos)) & 0xFFFF;
  }
  // Consumes n bits, 0..16.
  void Skip(int n) {
    bitPos += n;
    bytePos += bitPos >> 3;
    bitPos &= 7;
  }
  // An n-bit field, 1..16 bits.
  uint32_t ReadBits(int n) {
    uint32_t field = Peek16() >> (16 - n);
    Skip(n);
    return field;
  }
  void AlignToByte() { Skip((8 - bitPos) & 7); }
  void Rewind() { bytePos = bitPos = 0; }
};

// A BitCursor that owns its buffer.
class BitInput : public BitCursor {
 public:
  static constexpr int kBufferSize = 0x8000;
  // Zeroed bytes past the buffer proper. Peek16 reads four bytes without bounds checks, and a
  // reader that has run out of data may go a few bytes past the last valid one before its next
  // refill notices; the slack keeps those reads inside the allocation and deterministic.
  static constexpr int kSlack = 64;

  // Allocates and zeroes the buffer; running out of memory is fatal.
  BitInput();
  ~BitInput();
  BitInput(const BitInput&) = delete;
  BitInput& operator=(const BitInput&) = delete;
};
