// Canonical prefix-code table with codes of up to 15 bits, as used by every LZ block.
// Any set of lengths builds: incomplete, over-subscribed and all-zero sets decode by fixed rules
// that never index outside the table, so corrupt headers cannot cause stray reads.
#pragma once

#include "platform/Types.h"
#include "unpack/BitInput.h"

class HuffmanTable {
 public:
  static constexpr int kMaxSymbols = 299;
  // Codes of up to this many bits are found with one lookup; longer ones by the search.
  static constexpr int kQuickBits = 10;

  // Builds from `count` (at most kMaxSymbols) code lengths; 0 marks an unused symbol and only
  // the low four bits of a length count.
  void Build(const uint8_t* lengths, int count);

  // One symbol; its code is consumed from a BitCursor or WideBits.
  template <class Bits>
  uint32_t Decode(Bits& in) const {
    uint32_t entry = DecodePeeked(in.Peek16());
    in.Skip(int(entry & 15));
    return entry >> 4;
  }

  // Symbol << 4 | code length for the code at the front of a peeked 16-bit value, for readers
  // that hold their bits elsewhere than in a BitCursor.
  uint32_t DecodePeeked(uint32_t peeked) const {
    uint32_t quick = quick_[peeked >> (16 - kQuickBits)];
    if (quick != 0) return quick;
    int length;
    uint32_t symbol = Lookup(peeked, &length);
    return symbol << 4 | uint32_t(length);
  }

  // The reference rule for a peeked 16-bit value: the code length by the fixed search over
  // `limits`, then the symbol. Decode gives the same result for every value.
  uint32_t Lookup(uint32_t peeked, int* length) const;

  uint32_t symbolCount = 0;
  // limits[n]: exclusive upper bound, left-aligned to 16 bits, of all codes of length <= n.
  uint32_t limits[16] = {};
  // firstIndex[n]: where the symbols of length n start in `symbols`.
  uint32_t firstIndex[16] = {};
  // Symbols ordered by code length, then by value.
  uint32_t symbols[kMaxSymbols] = {};

 private:
  // Symbol << 4 | code length for each kQuickBits-bit prefix whose code is that short; 0 sends
  // the decoder to the search.
  uint16_t quick_[1 << kQuickBits] = {};
};
