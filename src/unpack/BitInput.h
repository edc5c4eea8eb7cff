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
  // An n-bit field, 0..16 bits.
  uint32_t ReadBits(int n) {
    uint32_t field = Peek16() >> (16 - n);
    Skip(n);
    return field;
  }
  void AlignToByte() { Skip((8 - bitPos) & 7); }

  // The interface the LZ loop shares with WideBits. A cursor loads on every peek, so it has
  // nothing to top up.
  void TopUp() {}
  int32_t BytePos() const { return bytePos; }
  void StoreTo(BitCursor& to) const { to = *this; }
  void Rewind() { bytePos = bitPos = 0; }
};

// The LZ loop's reader: a 64-bit buffer of the next bits, most significant first, topped up by
// one unaligned load without a branch. A field then costs a shift of a register instead of a
// load, and the next table index is ready a few cycles after the last code's length is known.
// Each top-up leaves at least 56 bits; callers take no more than that between top-ups. The
// loads run up to 15 bytes ahead of the first unconsumed byte.
class WideBits {
 public:
  explicit WideBits(const BitCursor& from) : buffer_(from.buffer), next_(from.bytePos) {
    TopUp();
    Skip(from.bitPos);
  }

  // Fills the buffer to 56..63 bits. The load takes 8 bytes and shifts them in below the bits
  // held; the bytes that do not count yet arrive again at the same place on the next top-up,
  // and OR-ing equal bits changes nothing.
  void TopUp() {
    uint64_t word;
    std::memcpy(&word, buffer_ + next_, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    bits_ |= word >> count_;
    next_ += int32_t((63 - count_) >> 3);
    count_ |= 56;
  }
  // The byte holding the next unconsumed bit.
  int32_t BytePos() const { return ConsumedBits() >> 3; }

  uint32_t Peek16() const { return uint32_t(bits_ >> 48); }
  void Skip(int n) {
    bits_ <<= n;
    count_ -= uint32_t(n);
  }
  // An n-bit field, 0..16 bits; 0 bits read as 0 without a branch.
  uint32_t ReadBits(int n) {
    uint32_t field = uint32_t((bits_ >> 32) >> (32 - n));
    Skip(n);
    return field;
  }
  void StoreTo(BitCursor& to) const {
    to.bytePos = ConsumedBits() >> 3;
    to.bitPos = ConsumedBits() & 7;
  }

 private:
  int32_t ConsumedBits() const { return next_ * 8 - int32_t(count_); }

  const uint8_t* buffer_;
  int32_t next_;  // the first byte not yet in the buffer
  uint64_t bits_ = 0;
  uint32_t count_ = 0;
};

// The LZ loop's reader: the wide one where speed counts, the cursor in a build for size, whose
// code is smaller, most of all on 32-bit processors. Both read the same bits for the same calls.
#if defined(__OPTIMIZE_SIZE__)
using LzBits = BitCursor;
#else
using LzBits = WideBits;
#endif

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
