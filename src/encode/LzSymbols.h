// The alphabets of the version-29 LZ stream as the unpacker reads them: symbol numbers, the
// length, distance and short-distance slots, and the rules that decide which codings a match
// may use. Everything here mirrors the reading side bit for bit; changing a value breaks every
// archive written before.
#pragma once

#include <cstdint>

namespace lz {

constexpr int kMainSymbols = 299;     // literals, control codes, lengths
constexpr int kDistanceSymbols = 60;  // distance slots
constexpr int kLowDigitSymbols = 17;  // low four bits of long distances, 16 = repeat
constexpr int kRepLengthSymbols = 28; // lengths of repeated-distance matches
constexpr int kLevelSymbols = 20;     // codes for the code lengths themselves
constexpr int kTableLengths = kMainSymbols + kDistanceSymbols + kLowDigitSymbols + kRepLengthSymbols;
constexpr int kMaxCodeLength = 15;

constexpr int kEndOfBlock = 256;
constexpr int kFilterDefinition = 257;
constexpr int kRepeatLastMatch = 258;
constexpr int kFirstRepDistance = 259;  // 259..262: repeat distance 0..3
constexpr int kFirstShortDistance = 263;  // 263..270: two-byte match, distance 1..256
constexpr int kFirstNewLength = 271;  // 271..298: length slot of a match with a new distance

constexpr int kRepDistances = 4;
constexpr int kLowDigitRepeat = 16;  // low-digit symbol: reuse the last digit for 16 matches
constexpr int kLowDigitRepeatCount = 15;  // matches after the one carrying the repeat symbol
constexpr int kFirstLowDigitSlot = 10;  // distance slots from here code their low digit apart

constexpr uint32_t kWindowSize = 0x400000;
// The farthest distance the distance slots can express (slot 59 with all extra bits set).
constexpr uint32_t kMaxDistance = kWindowSize;
// Longest match any coding accepts: a repeated distance codes lengths 2..257. Keeping every
// match within that lets the parser ignore which coding a match will finally get.
constexpr uint32_t kMaxMatch = 257;
constexpr uint32_t kMaxShortDistance = 256;

// Extra length the unpacker adds to a match with a new distance at this distance.
inline uint32_t LengthBonus(uint32_t distance) {
  return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}

struct SlotTables {
  uint8_t lengthSlot[256];      // value 0..255 -> length slot
  uint32_t lengthBase[28];
  uint8_t lengthBits[28];
  uint32_t distanceBase[60];
  uint8_t distanceBits[60];
  uint8_t shortSlot[256];       // distance - 1 -> short-distance slot
  uint32_t shortBase[8];
  uint8_t shortBits[8];
};
const SlotTables& Slots();

// Distance slot of distance - 1 (0 .. kMaxDistance - 1).
inline int DistanceSlot(uint32_t value) {
  if (value < 4) return static_cast<int>(value);
  if (value < 0x20000) {
    int high = 31 - __builtin_clz(value);
    return 2 * high + static_cast<int>((value >> (high - 1)) & 1);
  }
  if (value < 0x100000) return 34 + static_cast<int>((value - 0x20000) >> 16);
  return 48 + static_cast<int>((value - 0x100000) >> 18);
}

// The decoder-visible match state that decides how the next match is coded. It changes only
// with the matches themselves, so the parser and the block coder agree on it without sharing
// anything else.
struct RepState {
  uint32_t distances[kRepDistances] = {0, 0, 0, 0};
  uint32_t lastLength = 0;  // 0: symbol 258 does nothing

  // Index of `distance` among the repeated distances, or -1.
  int Find(uint32_t distance) const {
    for (int k = 0; k < kRepDistances; ++k) {
      if (distances[k] == distance) return k;
    }
    return -1;
  }
  // Whether a match of this length and distance has a coding in the current state.
  bool CanCode(uint32_t length, uint32_t distance) const {
    if (length < 2 || length > kMaxMatch || distance == 0 || distance > kMaxDistance) return false;
    if (Find(distance) >= 0) return true;
    if (length == 2) return distance <= kMaxShortDistance;
    return length >= 3 + LengthBonus(distance);
  }
  // The state after that match, whichever coding it gets.
  void Apply(uint32_t length, uint32_t distance) {
    int k = Find(distance);
    if (k < 0) k = kRepDistances - 1;
    for (; k > 0; --k) distances[k] = distances[k - 1];
    distances[0] = distance;
    lastLength = length;
  }
};

}  // namespace lz
