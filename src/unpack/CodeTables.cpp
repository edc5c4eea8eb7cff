// Keeping the bit input filled from the pipe, and reading LZ block headers.
#include <cstring>

#include "unpack/UnpackEngineState.h"

bool UnpackEngineState::Refill() {
  int32_t remaining = dataEnd - in.bytePos;
  if (remaining < 0) return false;
  if (in.bytePos > BitInput::kBufferSize / 2) {
    std::memmove(in.buffer, in.buffer + in.bytePos, size_t(remaining));
    in.bytePos = 0;
    dataEnd = remaining;
  }
  // Whole multiples of 16 keep a decrypting pipe on AES block boundaries. A pipe may hand out
  // fewer bytes than asked before its end; reading on until it says 0 keeps the margins below
  // true for any pipe, not only for one that fills every request.
  for (;;) {
    int want = (BitInput::kBufferSize - dataEnd) & ~15;
    if (want == 0) break;
    int got = io.ReadPacked(in.buffer + dataEnd, want);
    if (got < 0) {
      refillMark = dataEnd - kRefillMargin;
      return false;
    }
    if (got == 0) break;
    if (got > want) got = want;  // never trust a count past the room that was offered
    dataEnd += got;
  }
  refillMark = dataEnd - kRefillMargin;
  return true;
}

bool UnpackEngineState::ReadCodeTables() {
  // The header up to the 20 length-code lengths needs at most 1 + 20 bytes plus the peek's two:
  // 25 valid bytes ahead keep every read of that part inside the data.
  if (in.bytePos > dataEnd - 25 && !Refill()) return false;
  in.AlignToByte();
  uint32_t flags = in.Peek16();
  if (flags & 0x8000) {
    blockKind = BlockKind::Ppm;
    return StartPpmBlock();
  }
  blockKind = BlockKind::Lz;
  lz.lowDigitRepeat = 0;
  lz.prevLowDigit = 0;
  // Without bit 14 the lengths are plain values; with it they are deltas to the last block's.
  if (!(flags & 0x4000)) std::memset(prevLengths, 0, sizeof(prevLengths));
  in.Skip(2);

  uint8_t codeLengths[kLengthCodeSymbols];
  for (int i = 0; i < kLengthCodeSymbols;) {
    uint32_t length = in.ReadBits(4);
    if (length == 15) {
      uint32_t zeros = in.ReadBits(4);
      if (zeros == 0) {
        codeLengths[i++] = 15;
      } else {
        for (uint32_t k = 0; k < zeros + 2 && i < kLengthCodeSymbols; k++) codeLengths[i++] = 0;
      }
    } else {
      codeLengths[i++] = uint8_t(length);
    }
  }
  lengthCodeTable.Build(codeLengths, kLengthCodeSymbols);

  uint8_t lengths[kTableLengths];
  for (int i = 0; i < kTableLengths;) {
    // One length item reads at most 15 + 7 bits and peeks two bytes past its start.
    if (in.bytePos > dataEnd - 5 && !Refill()) return false;
    uint32_t symbol = lengthCodeTable.Decode(in);
    if (symbol < 16) {
      lengths[i] = uint8_t((symbol + prevLengths[i]) & 15);
      i++;
    } else if (symbol < 18) {
      uint32_t count = symbol == 16 ? in.ReadBits(3) + 3 : in.ReadBits(7) + 11;
      // A copy before the first length has nothing to copy; it repeats a zero length.
      uint8_t previous = i > 0 ? lengths[i - 1] : 0;
      for (; count > 0 && i < kTableLengths; count--) lengths[i++] = previous;
    } else {
      uint32_t count = symbol == 18 ? in.ReadBits(3) + 3 : in.ReadBits(7) + 11;
      for (; count > 0 && i < kTableLengths; count--) lengths[i++] = 0;
    }
  }
  tablesValid = true;
  // Tables read from bytes past the data are garbage: keep the last block's.
  if (in.bytePos > dataEnd) return false;

  const uint8_t* next = lengths;
  mainTable.Build(next, kMainSymbols);
  next += kMainSymbols;
  distanceTable.Build(next, kDistanceSymbols);
  next += kDistanceSymbols;
  lowDistanceTable.Build(next, kLowDistanceSymbols);
  next += kLowDistanceSymbols;
  repeatLengthTable.Build(next, kRepeatLengthSymbols);
  std::memcpy(prevLengths, lengths, sizeof(prevLengths));
  return true;
}
