// The decoding loop and the LZ symbols: literals and matches go straight into the window.
#include <cstring>

#include "codec/LzFormat.h"
#include "unpack/UnpackEngineState.h"
#include "unpack/WindowCopy.h"

// Why the loop may read and write without per-item bounds checks:
//
// Input. An item starts only with bytePos <= refillMark = dataEnd - kRefillMargin (30); the loop
// refills first otherwise. The longest LZ item is a new-distance match: main symbol (15 bits),
// length extra bits (5), distance symbol (15), upper distance bits (14) and low-digit symbol
// (15), 64 bits in all. The reader tops up twice in it: at its start, loading 8 bytes from at
// most 8 bytes past bytePos (the bits it holds end there), and after the first 20 bits, which
// end at most 3 bytes past bytePos, loading from at most 8 bytes past that. (The cursor of a
// build for size loads 4 bytes from the byte each field starts in, at most bytePos + 8.) Every
// read thus stays below bytePos + 19 <= dataEnd - 11: while the pipe has data, an item only ever
// reads bytes the pipe delivered. The end of a block reads 17 bits and then ReadCodeTables keeps
// its own margins (25 bytes for its fixed part, 5 per length item). Once the pipe is out of data,
// Refill succeeds until bytePos passes dataEnd, so an item may start at dataEnd and read up to
// 19 bytes past it (a header item 24); as dataEnd never exceeds BitInput::kBufferSize, those
// reads stay within the kSlack (64) bytes after it.
//
// Output. Before each item the loop hands the window out if fewer than kFlushMargin positions
// stay free before flushPos, the first byte not yet written. After that flush either every
// produced byte has been written (flushPos == windowPos, the whole window is free) or at least
// kFlushMargin positions are free. No item writes more than kLongestItem bytes, so an item ends
// strictly before flushPos: it never overwrites an unwritten byte, and windowPos never lands on
// flushPos, which would read as "nothing unwritten" and lose a whole window of output. (A margin
// of 260 would let a 260-byte match fill the gap exactly and lose that window.) A match writes
// exactly its own positions (CopyInWindow's wide stores never run past the match's end), and one
// that crosses the window's end is copied in unwrapped pieces, so no access leaves the window.
//
// Filters. A flush that meets a pending filter whose block is not complete stops at the block's
// start, so flushPos may stay behind windowPos. The free room is then the window minus the part
// of that block produced so far, which is less than the block length: for any block shorter
// than kWindowSize - kFlushMargin the margin above still holds. A stream that announces a longer
// block can never complete it; its items may then overwrite bytes that were not written, but
// every access stays masked to the window, and the entry's size and CRC checks report it.
namespace {

// Whether fewer than kFlushMargin positions are free before the first unwritten byte. Equal
// positions mean that everything is written and the whole window is free; subtracting one first
// folds that case into the single comparison.
inline bool WindowNearlyFull(uint32_t flushPos, uint32_t windowPos) {
  return ((flushPos - windowPos - 1) & kWindowMask) < kFlushMargin - 1;
}

// Starts fetching a byte that is read a little later; never faults, changes nothing.
inline void PrefetchForRead(const uint8_t* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// A match's source is often far back in the window and not in cache. So the copies of the last
// few matches wait while the items after them are decoded, their sources already being fetched.
// A match waits for at most kDepth items: each literal copies the oldest waiting match, and a
// match copies it when kDepth wait. Those items write at or past the match's end and no further
// than kDepth longest items beyond it, and its source ends before the match's end unless the
// distance comes within kDepth + 1 longest items of the whole window (then the source wraps
// round to just ahead of the match; such a match is copied at once, after those waiting).
// Copies run in stream order, so a match whose source is an earlier match's output sees it
// complete. Every path out of the decoding loop copies all that wait first, and a waiting match
// counts as written for the flush margin, as its positions are already passed.
class WaitingMatches {
 public:
  static constexpr uint32_t kDepth = 4;

  // Returns the position after the match.
  uint32_t Add(uint8_t* window, uint32_t pos, uint32_t length, uint32_t distance) {
    if (distance >= kWindowSize - (kDepth + 1) * kLongestItem) {
      CopyAll(window);
      return CopyInWindow(window, pos, length, distance);
    }
    if (count_ == kDepth) CopyOldest(window);
    PrefetchForRead(window + ((pos - distance) & kWindowMask));
    Match& m = matches_[(first_ + count_++) % kDepth];
    m.pos = pos;
    m.length = length;
    m.distance = distance;
    return (pos + length) & kWindowMask;
  }
  void CopyAll(uint8_t* window) {
    while (count_ != 0) CopyOldest(window);
  }
  void CopyOldestIfAny(uint8_t* window) {
    if (count_ != 0) CopyOldest(window);
  }

 private:
  struct Match {
    uint32_t pos, length, distance;
  };
  void CopyOldest(uint8_t* window) {
    const Match& m = matches_[first_];
    CopyInWindow(window, m.pos, m.length, m.distance);
    first_ = (first_ + 1) % kDepth;
    count_--;
  }

  Match matches_[kDepth];
  uint32_t first_ = 0;
  uint32_t count_ = 0;
};

}  // namespace

void UnpackEngineState::DecodeFile() {
  for (;;) {
    if (in.bytePos > refillMark && !Refill()) break;
    if (WindowNearlyFull(flushPos, windowPos)) {
      FlushWindow();
      if (writtenSize > expectedSize) return;
    }
    if (blockKind == BlockKind::Ppm) {
      if (!DecodePpmStep()) break;
      continue;
    }
    if (!DecodeLzRun()) break;
  }
  FlushWindow();
}

// Defined before its one caller so that the loop gets it inline with the reader and the history
// in registers; a build for size keeps one copy of it apart.
#if !defined(__OPTIMIZE_SIZE__)
inline
#endif
bool UnpackEngineState::DecodeMatch(uint32_t symbol, LzBits& bits, LzHistory& history,
                                    uint32_t* lengthOut, uint32_t* distanceOut) const {
  uint32_t length, distance;
  if (symbol >= lz::kFirstNewLength) {
    uint32_t slot = symbol - lz::kFirstNewLength;
    length = lz::kSlots.lengthBase[slot] + 3 + bits.ReadBits(lz::kSlots.lengthBits[slot]);
    // The main symbol and the length bits took at most 20 of the 56 bits; the distance fields
    // take up to 44 more.
    bits.TopUp();
    uint32_t slotD = distanceTable.Decode(bits);
    distance = lz::kSlots.distanceBase[slotD] + 1;
    int extra = lz::kSlots.distanceBits[slotD];
    if (slotD <= 9) {
      distance += bits.ReadBits(extra);
    } else {
      // Long distances send their upper bits plainly and the low four through their own
      // table, which may also say "the same low digit as last time" for the next 16 matches.
      distance += bits.ReadBits(extra - 4) << 4;
      if (history.lowDigitRepeat > 0) {
        history.lowDigitRepeat--;
        distance += history.prevLowDigit;
      } else {
        uint32_t digit = lowDistanceTable.Decode(bits);
        if (digit == 16) {
          history.lowDigitRepeat = 15;
          distance += history.prevLowDigit;
        } else {
          distance += digit;
          history.prevLowDigit = digit;
        }
      }
    }
    // lz::LengthBonus, written out: in this form the compiler keeps the decoding loop's values
    // in registers as before, which measured 15 % faster than the call.
    length += (distance >= 0x2000) + (distance >= 0x40000);
  } else if (symbol >= lz::kFirstShortDistance) {
    uint32_t slot = symbol - lz::kFirstShortDistance;
    distance = lz::kSlots.shortBase[slot] + 1 + bits.ReadBits(lz::kSlots.shortBits[slot]);
    length = 2;
  } else if (symbol >= lz::kFirstRepDistance) {
    uint32_t k = symbol - lz::kFirstRepDistance;
    distance = history.repDist[k];
    for (; k > 0; k--) history.repDist[k] = history.repDist[k - 1];
    history.repDist[0] = distance;
    uint32_t slot = repeatLengthTable.Decode(bits);
    length = lz::kSlots.lengthBase[slot] + 2 + bits.ReadBits(lz::kSlots.lengthBits[slot]);
    history.lastLength = length;
    history.lastDistance = distance;
    *lengthOut = length;
    *distanceOut = distance;
    return true;
  } else {  // 258: the last match again, if there was one
    *lengthOut = history.lastLength;
    *distanceOut = history.lastDistance;
    return history.lastLength != 0;
  }
  // New and short distances enter the list of repeated distances.
  history.repDist[3] = history.repDist[2];
  history.repDist[2] = history.repDist[1];
  history.repDist[1] = history.repDist[0];
  history.repDist[0] = distance;
  history.lastLength = length;
  history.lastDistance = distance;
  *lengthOut = length;
  *distanceOut = distance;
  return true;
}

bool UnpackEngineState::DecodeLzRun() {
  // The same checks as the outer loop, made on locals; leaving for the outer loop whenever one
  // of them asks for a refill or a flush.
  LzBits bits(in);
#if defined(__OPTIMIZE_SIZE__)
  LzHistory& history = lz;  // smaller code without the copies in and out
#else
  LzHistory history = lz;
#endif
  uint32_t pos = windowPos;
  uint8_t* const output = window;
  const int32_t mark = refillMark;
  const uint32_t firstUnwritten = flushPos;
  WaitingMatches waiting;
  uint32_t symbol;
  do {
    // No other item takes more than 35 bits before it tops up again itself.
    bits.TopUp();
    symbol = mainTable.Decode(bits);
    if (symbol < 256) {
      output[pos] = uint8_t(symbol);
      pos = (pos + 1) & kWindowMask;
      waiting.CopyOldestIfAny(output);
    } else if (symbol >= 258) {
      uint32_t length, distance;
      if (DecodeMatch(symbol, bits, history, &length, &distance)) {
        pos = waiting.Add(output, pos, length, distance);
      }
    } else {
      break;  // 256 ends the block, 257 brings a filter
    }
  } while (bits.BytePos() <= mark && !WindowNearlyFull(firstUnwritten, pos));
  waiting.CopyAll(output);
  bits.StoreTo(in);
  lz = history;
  windowPos = pos;
  if (symbol == 256) return EndOfBlock();
  if (symbol == 257) return ReadFilterLz();
  return true;
}

bool UnpackEngineState::EndOfBlock() {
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

void UnpackEngineState::CopyMatch(uint32_t length, uint32_t distance) {
  windowPos = CopyInWindow(window, windowPos, length, distance);
}
