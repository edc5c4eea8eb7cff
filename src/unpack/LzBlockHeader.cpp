// Reading an LZ block header: the block kind, then the code lengths of its tables.
#include <cstring>

#include "unpack/UnpackEngineState.h"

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

  uint8_t codeLengths[lz::kLevelSymbols];
  for (int i = 0; i < lz::kLevelSymbols;) {
    uint32_t length = in.ReadBits(4);
    if (length == 15) {
      uint32_t zeros = in.ReadBits(4);
      if (zeros == 0) {
        codeLengths[i++] = 15;
      } else {
        for (uint32_t k = 0; k < zeros + 2 && i < lz::kLevelSymbols; k++) codeLengths[i++] = 0;
      }
    } else {
      codeLengths[i++] = uint8_t(length);
    }
  }
  lengthCodeTable.Build(codeLengths, lz::kLevelSymbols);

  uint8_t lengths[lz::kTableLengths];
  for (int i = 0; i < lz::kTableLengths;) {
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
      for (; count > 0 && i < lz::kTableLengths; count--) lengths[i++] = previous;
    } else {
      uint32_t count = symbol == 18 ? in.ReadBits(3) + 3 : in.ReadBits(7) + 11;
      for (; count > 0 && i < lz::kTableLengths; count--) lengths[i++] = 0;
    }
  }
  tablesValid = true;
  // Tables read from bytes past the data are garbage: keep the last block's.
  if (in.bytePos > dataEnd) return false;

  const uint8_t* next = lengths;
  mainTable.Build(next, lz::kMainSymbols);
  next += lz::kMainSymbols;
  distanceTable.Build(next, lz::kDistanceSymbols);
  next += lz::kDistanceSymbols;
  lowDistanceTable.Build(next, lz::kLowDigitSymbols);
  next += lz::kLowDigitSymbols;
  repeatLengthTable.Build(next, lz::kRepLengthSymbols);
  std::memcpy(prevLengths, lengths, sizeof(prevLengths));
  return true;
}
