// What the encoder adds to the LZ format it shares with the unpacker: the limits of a match,
// the slot of each value, and the rules that decide which codings a match may use.
#pragma once

#include <cstdint>

#include "codec/LzFormat.h"

namespace lz {

// The farthest distance the distance slots can express (slot 59 with all extra bits set).
constexpr uint32_t kMaxDistance = kWindowSize;
// Longest match any coding accepts: a repeated distance codes lengths 2..257. Keeping every
// match within that lets the parser ignore which coding a match will finally get.
constexpr uint32_t kMaxMatch = 257;
constexpr uint32_t kMaxShortDistance = 256;

// The slots by value, the other way round from the bases and extra bits the format gives.
struct SlotTables {
  uint8_t lengthSlot[256];  // value 0..255 -> length slot
  uint8_t shortSlot[256];   // distance - 1 -> short-distance slot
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
