// Most-significant-bit-first reader over a 32 KiB byte buffer. The LZ decoder keeps it filled
// from the data pipeline; filter definitions and filter bytecode fill it from memory.
#pragma once

#include "platform/Types.h"

class BitInput {
 public:
  static constexpr int kBufferSize = 0x8000;
  // Zeroed bytes past the buffer proper. Peek16 reads three bytes without bounds checks, and a
  // reader that has run out of data may go a few bytes past the last valid one before its next
  // refill notices; the slack keeps those reads inside the allocation and deterministic.
  static constexpr int kSlack = 64;

  // Allocates and zeroes the buffer; running out of memory is fatal.
  BitInput();
  ~BitInput();
  BitInput(const BitInput&) = delete;
  BitInput& operator=(const BitInput&) = delete;

  // The next 16 bits without consuming them.
  uint32_t Peek16() const {
    uint32_t bits = (uint32_t(buffer[bytePos]) << 16) | (uint32_t(buffer[bytePos + 1]) << 8) |
                    uint32_t(buffer[bytePos + 2]);
    return (bits >> (8 - bitPos)) & 0xFFFF;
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

  uint8_t* buffer;
  int32_t bytePos = 0;
  int32_t bitPos = 0;
};
