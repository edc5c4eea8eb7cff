/*
 * Builds, on first use, the shared tables that split match lengths, distances and short distances
 * into a slot and extra bits.
 */
#include "encode/LzSymbols.h"

namespace lz {

static SlotTables MakeSlotTables() {
  SlotTables t = {};
  static const uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  uint32_t base = 0;
  for (int slot = 0; slot < 28; ++slot) {
    t.lengthBase[slot] = base;
    t.lengthBits[slot] = kLengthBits[slot];
    // Slot 8 has base 8 and one extra bit, so it covers 8 and 9; slot 27 ends at 255.
    for (uint32_t v = base; v < base + (1u << kLengthBits[slot]); ++v) {
      t.lengthSlot[v] = static_cast<uint8_t>(slot);
    }
    base += 1u << kLengthBits[slot];
  }
  base = 0;
  for (int slot = 0; slot < 60; ++slot) {
    // Slot 6 gets (6 - 2) / 2 = 2 bits at base 8, covering 8 to 11; the 60 slots together span 4
    // MiB.
    int bits = slot < 4 ? 0 : slot < 34 ? (slot - 2) / 2 : slot < 48 ? 16 : 18;
    t.distanceBase[slot] = base;
    t.distanceBits[slot] = static_cast<uint8_t>(bits);
    base += 1u << bits;
  }
  // Each base is the previous base plus 1 << its bits, so the ranges fill 0 to 255 without gaps.
  static const uint32_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
  static const uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
  for (int slot = 0; slot < 8; ++slot) {
    t.shortBase[slot] = kShortBase[slot];
    t.shortBits[slot] = kShortBits[slot];
    for (uint32_t v = kShortBase[slot]; v < kShortBase[slot] + (1u << kShortBits[slot]); ++v) {
      t.shortSlot[v] = static_cast<uint8_t>(slot);
    }
  }
  return t;
}

const SlotTables& Slots() {
  static const SlotTables tables = MakeSlotTables();
  return tables;
}

}  // namespace lz
