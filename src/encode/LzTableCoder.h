// Writes the code-length part of an LZ block header: the 20 lengths of the length-code table
// and the 404 code lengths coded with it, either as plain values or as differences to the
// previous block's lengths, whichever is smaller.
#pragma once

#include <cstdint>

#include "encode/BitWriter.h"
#include "encode/LzSymbols.h"

class LzTableCoder {
 public:
  // Plans the coding of `lengths` after `previous`; afterwards Bits() tells the header's size.
  void Plan(const uint8_t* lengths, const uint8_t* previous);
  // Size in bits of the planned header, from the two flag bits on (no alignment padding).
  uint32_t Bits() const { return best_.bits; }
  bool Relative() const { return best_.relative; }
  // Writes the planned header. The writer must be at a byte boundary.
  void Write(BitWriter& out) const;

 private:
  struct LevelItem {
    uint8_t symbol;     // 0..19
    uint8_t extraBits;  // 0, 3 or 7
    uint8_t extra;
  };
  struct Coding {
    bool relative = false;
    int itemCount = 0;
    LevelItem items[lz::kTableLengths];
    uint8_t levelLengths[lz::kLevelSymbols];
    uint16_t levelCodes[lz::kLevelSymbols];
    uint32_t bits = 0;
  };

  static void PlanOne(const uint8_t* lengths, const uint8_t* previous, bool relative, Coding& c);

  Coding candidate_;
  Coding best_;
};
