// Context-model blocks in the decoding loop: the block start, and the escape byte through which
// such a block carries matches, runs, filter definitions, the end of the entry and the switch
// back to LZ.
#include "unpack/UnpackEngineState.h"

namespace {

// What follows the escape byte in the decoded bytes.
enum EscapeAction : int {
  kNewBlock = 0,
  kEndOfFile = 2,
  kFilter = 3,
  kMatch = 4,
  kRun = 5,
};

}  // namespace

bool UnpackEngineState::StartPpmBlock() { return ppm.StartBlock(); }

bool UnpackEngineState::DecodePpmStep() {
  int c = ppm.DecodeSymbol();
  if (c < 0) return false;
  if (c != escapeByte) {
    window[windowPos] = uint8_t(c);
    windowPos = (windowPos + 1) & kWindowMask;
    return true;
  }
  int action = ppm.DecodeSymbol();
  switch (action) {
    case kNewBlock:
      return ReadCodeTables();
    case kEndOfFile:
    case -1:
      return false;
    case kFilter:
      return ReadFilterPpm();
    case kMatch: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; i++) {
        int part = ppm.DecodeSymbol();
        if (part < 0) return false;
        distance = (distance << 8) | uint32_t(part);
      }
      int length = ppm.DecodeSymbol();
      if (length < 0) return false;
      CopyMatch(uint32_t(length) + 32, distance + 2);
      return true;
    }
    case kRun: {
      int length = ppm.DecodeSymbol();
      if (length < 0) return false;
      CopyMatch(uint32_t(length) + 4, 1);
      return true;
    }
    default:  // the escape byte itself
      window[windowPos] = escapeByte;
      windowPos = (windowPos + 1) & kWindowMask;
      return true;
  }
}

bool UnpackEngineState::ReadFilterPpm() {
  int first = ppm.DecodeSymbol();
  if (first < 0) return false;
  uint32_t length = uint32_t(first & 7) + 1;
  if (length == 7) {
    int extra = ppm.DecodeSymbol();
    if (extra < 0) return false;
    length = uint32_t(extra) + 7;
  } else if (length == 8) {
    int high = ppm.DecodeSymbol();
    if (high < 0) return false;
    int low = ppm.DecodeSymbol();
    if (low < 0) return false;
    length = uint32_t(high) << 8 | uint32_t(low);
  }
  for (uint32_t i = 0; i < length; i++) {
    int byte = ppm.DecodeSymbol();
    if (byte < 0) return false;
    filterRecord[i] = uint8_t(byte);
  }
  return DefineFilter(uint8_t(first), filterRecord, length);
}
