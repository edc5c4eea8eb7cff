/*
 * Inverts the format's slot bases and extra-bit counts into direct value-to-slot lookup tables.
 */
#include "encode/LzSymbols.h"

namespace lz {

static SlotTables MakeSlotTables() {
  SlotTables t = {};
  for (int slot = 0; slot < kLengthSlots; ++slot) {
    const uint32_t base = kSlots.lengthBase[slot];
    // With n extra bits a slot spans 2^n values, so base 8 with one bit would fill entries 8 and
    // 9.
    for (uint32_t v = base; v < base + (1u << kSlots.lengthBits[slot]); ++v) {
      t.lengthSlot[v] = static_cast<uint8_t>(slot);
    }
  }
  for (int slot = 0; slot < kShortDistanceSlots; ++slot) {
    const uint32_t base = kSlots.shortBase[slot];
    for (uint32_t v = base; v < base + (1u << kSlots.shortBits[slot]); ++v) {
      t.shortSlot[v] = static_cast<uint8_t>(slot);
    }
  }
  return t;
}

const SlotTables& Slots() {
  // Built on the first call; C++ makes this initialization thread-safe.
  static const SlotTables tables = MakeSlotTables();
  return tables;
}

}  // namespace lz
