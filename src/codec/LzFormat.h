// The version-29 LZ stream as both sides see it: the window, the alphabets of the block tables,
// the numbers of the control symbols, and the base values and extra-bit counts of the length,
// distance and short-distance slots. The unpacker reads exactly this and the maker's encoder
// writes exactly this; changing a value breaks every archive written before.
#pragma once

#include "platform/Types.h"

namespace lz {

constexpr uint32_t kWindowSize = 0x400000;
constexpr uint32_t kWindowMask = kWindowSize - 1;

// The tables of an LZ block header, in the order their code lengths are stored.
constexpr int kMainSymbols = 299;      // literals, control codes, lengths
constexpr int kDistanceSymbols = 60;   // distance slots
constexpr int kLowDigitSymbols = 17;   // low four bits of long distances, 16 = repeat
constexpr int kRepLengthSymbols = 28;  // lengths of repeated-distance matches
constexpr int kTableLengths = kMainSymbols + kDistanceSymbols + kLowDigitSymbols + kRepLengthSymbols;
constexpr int kLevelSymbols = 20;      // codes for the code lengths themselves
constexpr int kMaxCodeLength = 15;

// Main symbols above the literals.
constexpr int kEndOfBlock = 256;
constexpr int kFilterDefinition = 257;
constexpr int kRepeatLastMatch = 258;
constexpr int kFirstRepDistance = 259;    // 259..262: repeat distance 0..3
constexpr int kFirstShortDistance = 263;  // 263..270: two-byte match, distance 1..256
constexpr int kFirstNewLength = 271;      // 271..298: length slot of a match with a new distance

constexpr int kRepDistances = 4;
constexpr int kLowDigitRepeat = 16;       // low-digit symbol: reuse the last digit for 16 matches
constexpr int kLowDigitRepeatCount = 15;  // matches after the one carrying the repeat symbol
constexpr int kFirstLowDigitSlot = 10;    // distance slots from here code their low digit apart

// Extra length a match with a new distance gets at this distance.
constexpr uint32_t LengthBonus(uint32_t distance) {
  return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}

constexpr int kLengthSlots = 28;
constexpr int kDistanceSlots = 60;
constexpr int kShortDistanceSlots = 8;

struct SlotBases {
  uint32_t lengthBase[kLengthSlots];
  uint8_t lengthBits[kLengthSlots];
  uint32_t distanceBase[kDistanceSlots];
  uint8_t distanceBits[kDistanceSlots];
  uint32_t shortBase[kShortDistanceSlots];
  uint8_t shortBits[kShortDistanceSlots];

  constexpr SlotBases()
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

constexpr SlotBases kSlots{};

static_assert(kSlots.distanceBase[59] + (1u << kSlots.distanceBits[59]) == kWindowSize,
              "the last distance slot ends at the window size");
static_assert(kSlots.lengthBase[27] + (1u << kSlots.lengthBits[27]) == 256,
              "length slots cover 0..255");

}  // namespace lz
