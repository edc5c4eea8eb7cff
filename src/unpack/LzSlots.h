// Base values and extra-bit counts of the length, distance and short-distance slots of LZ blocks.
#pragma once

#include "platform/Types.h"

constexpr int kLengthSlots = 28;
constexpr int kDistanceSlots = 60;
constexpr int kShortDistanceSlots = 8;

struct LzSlotTables {
  uint32_t lengthBase[kLengthSlots];
  uint8_t lengthBits[kLengthSlots];
  uint32_t distanceBase[kDistanceSlots];
  uint8_t distanceBits[kDistanceSlots];
  uint32_t shortBase[kShortDistanceSlots];
  uint8_t shortBits[kShortDistanceSlots];

  constexpr LzSlotTables()
      : lengthBase(), lengthBits(), distanceBase(), distanceBits(), shortBase(), shortBits() {
    // Lengths: eight single values, then four slots per extra-bit count 1..5.
    uint32_t base = 0;
    for (int slot = 0; slot < kLengthSlots; slot++) {
      int bits = slot < 8 ? 0 : (slot - 8) / 4 + 1;
      lengthBase[slot] = base;
      lengthBits[slot] = uint8_t(bits);
      base += 1u << bits;
    }
    // Distances: four single values, two slots per count 1..15, fourteen slots of 16 bits and
    // twelve of 18, which end exactly at the 4 MiB window size.
    base = 0;
    for (int slot = 0; slot < kDistanceSlots; slot++) {
      int bits = slot < 4 ? 0 : slot < 34 ? (slot - 4) / 2 + 1 : slot < 48 ? 16 : 18;
      distanceBase[slot] = base;
      distanceBits[slot] = uint8_t(bits);
      base += 1u << bits;
    }
    const uint32_t shortBases[kShortDistanceSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
    const uint8_t shortBitCounts[kShortDistanceSlots] = {2, 2, 3, 4, 5, 6, 6, 6};
    for (int slot = 0; slot < kShortDistanceSlots; slot++) {
      shortBase[slot] = shortBases[slot];
      shortBits[slot] = shortBitCounts[slot];
    }
  }
};

constexpr LzSlotTables kLzSlots{};

static_assert(kLzSlots.distanceBase[59] + (1u << kLzSlots.distanceBits[59]) == 0x400000,
              "the last distance slot ends at the window size");
static_assert(kLzSlots.lengthBase[27] + (1u << kLzSlots.lengthBits[27]) == 256,
              "length slots cover 0..255");
