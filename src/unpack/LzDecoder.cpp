// The decoding loop and the LZ symbols: literals and matches go straight into the window.
#include <cstring>

#include "unpack/LzSlots.h"
#include "unpack/UnpackEngineState.h"

// Why the loop may read and write without per-item bounds checks:
//
// Input. The loop refills whenever fewer than kRefillMargin (30) valid bytes remain ahead of
// bytePos, so an item starts at most 30 bytes before the end of the data while data remain.
// The longest LZ item is a new-distance match: a main symbol (15 bits), length extra bits (5),
// a distance symbol (15), the upper distance bits (14) and a low-digit symbol (15), 64 bits in
// all, so the item ends within 8 bytes of its start, and Peek16 looks at most 2 bytes past the
// byte it starts in; 8 + 3 < 30, so every byte an item reads was delivered by the pipe. The end
// of a block reads 17 bits before ReadCodeTables applies its own margins. Once the pipe has no
// more data, an item may start anywhere up to dataEnd (Refill fails beyond it) and read up to 11
// bytes further; when dataEnd is the whole buffer, the reader sits below it by the margin since
// Refill moves the unread bytes to the front once bytePos is past the middle. Either way the
// reads stay within BitInput::kSlack bytes past the buffer, which are allocated and zeroed.
//
// Output. Before each item the loop hands the window out if fewer than kFlushMargin positions
// stay free before flushPos, the first byte not yet written. After that flush either every
// produced byte has been written (flushPos == windowPos, the whole window is free) or at least
// kFlushMargin positions are free. No item writes more than kLongestItem bytes, so an item ends
// strictly before flushPos: it never overwrites an unwritten byte, and windowPos never lands on
// flushPos, which would read as "nothing unwritten" and lose a whole window of output. (A margin
// of 260 would let a 260-byte match fill the gap exactly and lose that window.) Matches copy
// modulo the window size, so only the position arithmetic, never the memory access, can wrap.
void UnpackEngineState::DecodeFile() {
  for (;;) {
    if (in.bytePos > refillMark && !Refill()) break;
    if (flushPos != windowPos && ((flushPos - windowPos) & kWindowMask) < kFlushMargin) {
      FlushWindow();
      if (writtenSize > expectedSize) return;
    }
    if (blockKind == BlockKind::Ppm) {
      if (!DecodePpmStep()) break;
      continue;
    }
    uint32_t symbol = mainTable.Decode(in);
    if (symbol < 256) {
      window[windowPos] = uint8_t(symbol);
      windowPos = (windowPos + 1) & kWindowMask;
      continue;
    }
    if (!DecodeLzSymbol(symbol)) break;
  }
  FlushWindow();
}

bool UnpackEngineState::DecodeLzSymbol(uint32_t symbol) {
  if (symbol >= 271) {
    uint32_t slot = symbol - 271;
    uint32_t length = kLzSlots.lengthBase[slot] + 3;
    if (int bits = kLzSlots.lengthBits[slot]) length += in.ReadBits(bits);

    uint32_t slotD = distanceTable.Decode(in);
    uint32_t distance = kLzSlots.distanceBase[slotD] + 1;
    int bits = kLzSlots.distanceBits[slotD];
    if (bits > 0) {
      if (slotD <= 9) {
        distance += in.ReadBits(bits);
      } else {
        // Long distances send their upper bits plainly and the low four through their own
        // table, which may also say "the same low digit as last time" for the next 16 matches.
        if (bits > 4) {
          distance += (in.Peek16() >> (20 - bits)) << 4;
          in.Skip(bits - 4);
        }
        if (lowDigitRepeat > 0) {
          lowDigitRepeat--;
          distance += prevLowDigit;
        } else {
          uint32_t digit = lowDistanceTable.Decode(in);
          if (digit == 16) {
            lowDigitRepeat = 15;
            distance += prevLowDigit;
          } else {
            distance += digit;
            prevLowDigit = digit;
          }
        }
      }
    }
    if (distance >= 0x2000) {
      length++;
      if (distance >= 0x40000) length++;
    }
    repDist[3] = repDist[2];
    repDist[2] = repDist[1];
    repDist[1] = repDist[0];
    repDist[0] = distance;
    lastLength = length;
    lastDistance = distance;
    CopyMatch(length, distance);
    return true;
  }

  if (symbol == 256) {
    uint32_t flags = in.Peek16();
    bool fileEnds = (flags & 0x8000) == 0;
    bool newTables;
    if (fileEnds) {
      newTables = (flags & 0x4000) != 0;  // for the next entry of a solid stream
      in.Skip(2);
    } else {
      newTables = true;
      in.Skip(1);
    }
    tablesValid = !newTables;
    if (fileEnds) return false;
    return ReadCodeTables();
  }

  if (symbol == 257) return ReadLzFilterDefinition();

  if (symbol == 258) {
    if (lastLength != 0) CopyMatch(lastLength, lastDistance);
    return true;
  }

  if (symbol < 263) {
    uint32_t k = symbol - 259;
    uint32_t distance = repDist[k];
    for (; k > 0; k--) repDist[k] = repDist[k - 1];
    repDist[0] = distance;
    uint32_t slot = repeatLengthTable.Decode(in);
    uint32_t length = kLzSlots.lengthBase[slot] + 2;
    if (int bits = kLzSlots.lengthBits[slot]) length += in.ReadBits(bits);
    lastLength = length;
    lastDistance = distance;
    CopyMatch(length, distance);
    return true;
  }

  uint32_t slot = symbol - 263;
  uint32_t distance = kLzSlots.shortBase[slot] + 1 + in.ReadBits(kLzSlots.shortBits[slot]);
  repDist[3] = repDist[2];
  repDist[2] = repDist[1];
  repDist[1] = repDist[0];
  repDist[0] = distance;
  lastLength = 2;
  lastDistance = distance;
  CopyMatch(2, distance);
  return true;
}

void UnpackEngineState::CopyMatch(uint32_t length, uint32_t distance) {
  uint32_t source = (windowPos - distance) & kWindowMask;
  if (distance - 1 < windowPos && windowPos + length <= kWindowSize) {
    // Neither range wraps. Front to back, so that a distance shorter than the length repeats
    // the last `distance` bytes; eight at a time when no chunk overlaps bytes it writes itself.
    uint8_t* to = window + windowPos;
    const uint8_t* from = window + source;
    uint32_t left = length;
    if (distance >= 8) {
      for (; left >= 8; left -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
    }
    for (; left > 0; left--) *to++ = *from++;
    windowPos = (windowPos + length) & kWindowMask;
    return;
  }
  for (uint32_t i = 0; i < length; i++) {
    window[windowPos] = window[source];
    windowPos = (windowPos + 1) & kWindowMask;
    source = (source + 1) & kWindowMask;
  }
}
